// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// icqdump.exe as users run it on Windows: a console program started with
// its output redirected, reading history files that the fixture writer
// makes. The dump's rules are tested natively (tests/native); here, what
// the Windows build adds: its own file access, its messages for files that
// cannot be opened, the local time of the C library, the exit statuses.
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "icq_fixture.h"
#include "ledgerlift_test_support.h"
#include "support.h"

using ledgerlift_test::LedgerliftTest;
using ledgerlift_test::TempFolder;
using ledgerlift_test::blobText;
using testing_support::binPath;

namespace {

struct Outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::wstring wide(const std::string& utf8) {
    std::wstring w(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], static_cast<int>(w.size()));
    w.pop_back();
    return w;
}

// Runs icqdump.exe with this command line (UTF-8) after its name, its
// standard output and error in files of `temp` (standard output into
// `output` when given, which it closes); `environment` adds NAME=VALUE
// variables.
Outcome runIcqdump(const TempFolder& temp, const std::string& arguments,
                   const std::vector<std::string>& environment = {}, HANDLE output = nullptr) {
    Outcome r;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string outPath = temp.file("stdout.txt"), errPath = temp.file("stderr.txt");
    HANDLE out = output ? INVALID_HANDLE_VALUE
                        : CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                      nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (!output) {
        EXPECT_NE(out, INVALID_HANDLE_VALUE);
    }
    EXPECT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = output ? output : out;
    start.hStdError = err;
    // The block of this process's variables and the test's own.
    std::string block;
    if (char* own = GetEnvironmentStringsA()) {
        for (const char* v = own; *v; v += std::strlen(v) + 1) block.append(v).push_back('\0');
        FreeEnvironmentStringsA(own);
    }
    for (const auto& v : environment) block.append(v).push_back('\0');
    block.push_back('\0');
    // A wide command line, as a Windows shell starts a program.
    std::wstring command = wide("\"" + binPath("icqdump.exe") + "\" " + arguments);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, &block[0], nullptr,
                                        &start, &process);
    EXPECT_TRUE(started) << arguments << ": error " << GetLastError();
    if (output) CloseHandle(output);  // the child's copy is the only one left
    if (started) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &r.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (!output) CloseHandle(out);
    CloseHandle(err);
    if (!output) r.out = readAll(outPath);
    r.err = readAll(errPath);
    return r;
}

class IcqdumpExe : public ::testing::Test {
protected:
    Outcome run(const std::string& arguments, const std::vector<std::string>& environment = {},
                HANDLE output = nullptr) {
        return runIcqdump(temp_, arguments, environment, output);
    }
    std::string write(const icq_fixture::History& h, const std::string& name) {
        EXPECT_TRUE(h.write(temp_.file(name + ".dat"), temp_.file(name + ".idx")));
        return "\"" + temp_.file(name + ".dat") + "\"";
    }

    TempFolder temp_;
};

// Output lines without the line ends of a Windows program's text output.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

TEST_F(IcqdumpExe, PrintsACyrillicHistoryInUtf8WithItsTimes) {
    const std::string data = write(icq_fixture::historyOf(icq_fixture::sampleRecords()), "sample");
    // Moscow's standard time, as the C library reads TZ.
    const Outcome r = run(data, {"TZ=MSK-3"});
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    const auto printed = lines(r.out);
    ASSERT_EQ(printed.size(), icq_fixture::sampleRecords().size()) << r.out;
    // The sample's fourth record: "Привет!" in Windows-1251.
    EXPECT_EQ(printed[3],
              "{\"entry\":4,\"offset\":198,\"kind\":1,\"kind_name\":\"message\",\"number\":2002,\"direction\":0,"
              "\"direction_name\":\"received\",\"time\":986115600,\"time_utc\":\"2001-04-01T09:00:00Z\","
              "\"time_local\":\"2001-04-01T12:00:00+03:00\",\"text\":\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82!\","
              "\"url\":null,\"imported\":true,\"event_to\":\"2002\"}");
}

TEST_F(IcqdumpExe, ShowsTimesFrom2038OnInLocalTimeToo) {
    // The last second a signed 32-bit time holds, the one after it, and the
    // last of the stored field: the local time as on every other build.
    const std::string data = write(icq_fixture::historyOf({{1, 1, "a", 0, 2147483647u},
                                                           {1, 1, "b", 0, 2147483648u},
                                                           {1, 1, "c", 0, 4294967295u}}),
                                   "late");
    const Outcome r = run(data, {"TZ=MSK-3"});
    EXPECT_EQ(r.status, 0u) << r.err;
    const auto printed = lines(r.out);
    const char* const expected[] = {
        "\"time\":2147483647,\"time_utc\":\"2038-01-19T03:14:07Z\",\"time_local\":\"2038-01-19T06:14:07+03:00\"",
        "\"time\":2147483648,\"time_utc\":\"2038-01-19T03:14:08Z\",\"time_local\":\"2038-01-19T06:14:08+03:00\"",
        "\"time\":4294967295,\"time_utc\":\"2106-02-07T06:28:15Z\",\"time_local\":\"2106-02-07T09:28:15+03:00\"",
    };
    ASSERT_EQ(printed.size(), 3u) << r.out;
    for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_THAT(printed[i], ::testing::HasSubstr(expected[i]));
}

TEST_F(IcqdumpExe, AnswersEachCallWithItsExitStatusAndWords) {
    const std::string sample = write(icq_fixture::historyOf(icq_fixture::sampleRecords()), "sample");
    icq_fixture::History empty;
    empty.truncateIndex(0);
    const std::string emptyIndex = write(empty, "empty");
    ASSERT_TRUE(icq_fixture::writeFile(temp_.file("alone.dat"), icq_fixture::historyOf({{1, 1, "a"}}).data()));
    // A folder in the data file's place; gone again with the test, as the
    // temporary folder removes only files.
    struct Folder {
        std::string path;
        ~Folder() { RemoveDirectoryA(path.c_str()); }
    } folder{temp_.file("folder.dat")};
    ASSERT_TRUE(CreateDirectoryA(folder.path.c_str(), nullptr)) << GetLastError();
    struct Case {
        std::string arguments;
        DWORD status;
        std::string out;  // how standard output begins
        std::string err;  // standard error, whole
    } cases[] = {
        {"--help", 0, "usage: icqdump [--codepage N] [--summary] [--] DATA.dat [INDEX.idx]", ""},
        {"--frobnicate " + sample, 2, "", "icqdump: unknown option --frobnicate (icqdump --help shows the usage)\r\n"},
        {"--codepage 1252 " + sample, 0, "{\"entry\":1,", ""},
        {"\"" + temp_.file("missing.dat") + "\"", 1, "",
         "icqdump: cannot open the data file " + temp_.file("missing.dat") + ": no such file\r\n"},
        {"\"" + temp_.file("alone.dat") + "\"", 1, "",
         "icqdump: cannot open the index file " + temp_.file("alone.idx") + ": no such file\r\n"},
        {"\"" + temp_.file("folder.dat") + "\"", 1, "",
         "icqdump: not a regular file: " + temp_.file("folder.dat") + "\r\n"},
        {emptyIndex, 0, "",
         "icqdump: note: the index file " + temp_.file("empty.idx") +
             " holds no entries: the import would add nothing\r\n"},
        {"--codepage 932 " + sample, 2, "", "icqdump: code page 932 is not one that icqdump knows; it knows 866 1250 "
                                            "1251 1252 1253 1254 1257 20866 28591 (icqdump --help names them)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err, c.err);
    }
    // The Western code page: the same bytes, other letters.
    const auto western = lines(run("--codepage 1252 " + sample).out);
    ASSERT_GE(western.size(), 4u);
    EXPECT_NE(western[3].find("\"text\":\"\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2!\""), std::string::npos)
        << western[3];
}

TEST_F(IcqdumpExe, ReadsFilesThatAnotherProgramSharesAndNamesOneThatIsNotShared) {
    const std::string sample = write(icq_fixture::historyOf(icq_fixture::sampleRecords()), "sample");
    const std::string data = temp_.file("sample.dat");
    {
        // ICQCorp running: its files open for writing, shared.
        HANDLE shared = CreateFileA(data.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(shared, INVALID_HANDLE_VALUE);
        const Outcome r = run(sample);
        CloseHandle(shared);
        EXPECT_EQ(r.status, 0u) << r.err;
        EXPECT_EQ(lines(r.out).size(), icq_fixture::sampleRecords().size());
    }
    HANDLE exclusive = CreateFileA(data.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    const Outcome r = run(sample);
    CloseHandle(exclusive);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err, "icqdump: cannot open the data file " + data +
                         ": another program has it open and shares it with none\r\n");
}

// A folder with a wide name, made for a test and removed with what it holds.
class WideFolder {
public:
    WideFolder(const std::string& parent, const std::string& name) : path_(parent + "\\" + name) {
        EXPECT_TRUE(CreateDirectoryW(wide(path_).c_str(), nullptr)) << GetLastError();
    }
    ~WideFolder() {
        for (const auto& f : files_) DeleteFileW(wide(f).c_str());
        RemoveDirectoryW(wide(path_).c_str());
    }
    // Moves a file in under this name (UTF-8).
    std::string adopt(const std::string& from, const std::string& name) {
        files_.push_back(path_ + "\\" + name);
        EXPECT_TRUE(MoveFileW(wide(from).c_str(), wide(files_.back()).c_str())) << GetLastError();
        return files_.back();
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

TEST_F(IcqdumpExe, OpensAHistoryInAFolderNamedInAnyScript) {
    // Outside the code page of programs that are not Unicode, whatever it is:
    // a name in Cyrillic and one in Japanese (UTF-8 here).
    for (const std::string name : {"\xD0\xBA\xD0\xB8\xD1\x80", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}) {
        SCOPED_TRACE(name);
        WideFolder folder(temp_.path(), name);
        write(icq_fixture::historyOf(icq_fixture::sampleRecords()), "sample");
        const std::string data = folder.adopt(temp_.file("sample.dat"), "user.dat");
        folder.adopt(temp_.file("sample.idx"), "user.idx");

        Outcome r = run("\"" + data + "\"");
        EXPECT_EQ(r.status, 0u) << r.err;
        EXPECT_EQ(lines(r.out).size(), icq_fixture::sampleRecords().size());
        r = run("--summary \"" + data + "\"");
        EXPECT_EQ(r.status, 0u) << r.err;
        EXPECT_NE(r.out.find("\"box\":\"Import complete!Total: 3 contacts, 11 messages\""), std::string::npos) << r.out;
        // And the messages name such a path as it is.
        r = run("\"" + folder.path() + "\\missing.dat\"");
        EXPECT_EQ(r.status, 1u);
        EXPECT_EQ(r.err, "icqdump: cannot open the data file " + folder.path() + "\\missing.dat: no such file\r\n");
    }
}

TEST_F(IcqdumpExe, EndsQuietlyWhenTheReaderOfItsOutputHasGone) {
    const std::string sample = write(icq_fixture::historyOf(icq_fixture::sampleRecords()), "sample");
    for (const std::string options : {"", "--summary "}) {
        SCOPED_TRACE(options);
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
        CloseHandle(readEnd);  // | more, quit before the first line
        const Outcome r = run(options + sample, {}, writeEnd);
        EXPECT_EQ(r.status, 141u);
        EXPECT_EQ(r.err, "");
    }
}

// --summary against the import itself: the same history imported in the
// sandbox, the database's contacts and events counted, the end box read.
class IcqdumpSummary : public LedgerliftTest {};

TEST_F(IcqdumpSummary, TotalsAreWhatTheImportMakesInTheDatabase) {
    const std::vector<std::vector<icq_fixture::Record>> histories = {
        icq_fixture::sampleRecords(),
        {{20, 1004, "admin"}, {1, 1004, "to 1004"}, {1, 1, "to number one"}, {12, 5, "own text"},
         {4, 5, "d\xFE" "http://u"}, {99, 6, ""}, {1, 20000, "passed over"}, {1, -2, "passed over"}, {20, 7, "again"}},
    };
    for (std::size_t i = 0; i < histories.size(); ++i) {
        SCOPED_TRACE(i);
        if (i) restart();
        const std::string data = write(icq_fixture::historyOf(histories[i]), "h" + std::to_string(i));
        const Outcome dump = runIcqdump(temp_, "--summary \"" + data + "\"");
        ASSERT_EQ(dump.status, 0u) << dump.err;
        importPath(data);
        const std::string box = onlyBox();

        // What the database holds, by kind: URLs by their type, the notice by
        // its text, administrator messages by the histories they went to.
        // "пользователь добавил вас в список" in Windows-1251, and its zero byte.
        const std::string notice(
            "\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC \xE4\xEE\xE1\xE0\xE2\xE8\xEB \xE2\xE0\xF1 \xE2 "
            "\xF1\xEF\xE8\xF1\xEE\xEA",
            34);
        std::uint64_t messages = 0, urls = 0, addedYou = 0, adminMessages = 0, eventCount = 0;
        const host::Contact admin = byUin(1);
        for (const host::Contact c : icqContacts())
            for (const auto& e : events(c)) {
                ++eventCount;
                const std::string text = blobText(e);
                if (e.type == 1)
                    ++urls;
                else if (text == notice)
                    ++addedYou;
                else if (c == admin && text.rfind("to number one", 0) != 0)
                    ++adminMessages;
                else
                    ++messages;
            }
        std::ostringstream made;
        made << "{\"records\":" << histories[i].size() << ",\"entries\":" << histories[i].size() + 1
             << ",\"contacts_created\":" << icqContacts().size()
             << ",\"icq_admin_created\":" << (admin ? "true" : "false") << ",\"events_added\":" << eventCount
             << ",\"messages\":" << messages << ",\"urls\":" << urls << ",\"added_you\":" << addedYou
             << ",\"admin_messages\":" << adminMessages;
        EXPECT_EQ(dump.out.substr(0, dump.out.find(",\"no_event\"")), made.str());
        EXPECT_NE(dump.out.find(",\"box\":\"" + box + "\"}"), std::string::npos) << dump.out << "\n" << box;
    }
}

}  // namespace
