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

using ledgerlift_test::TempFolder;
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

class IcqdumpExe : public ::testing::Test {
protected:
    // Runs icqdump.exe with this command line after its name, its standard
    // output and error in files; `environment` adds NAME=VALUE variables.
    Outcome run(const std::string& arguments, const std::vector<std::string>& environment = {}) {
        Outcome r;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const std::string outPath = temp_.file("stdout.txt"), errPath = temp_.file("stderr.txt");
        HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(out, INVALID_HANDLE_VALUE);
        EXPECT_NE(err, INVALID_HANDLE_VALUE);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdOutput = out;
        start.hStdError = err;
        // The block of this process's variables and the test's own.
        std::string block;
        if (char* own = GetEnvironmentStringsA()) {
            for (const char* v = own; *v; v += std::strlen(v) + 1) block.append(v).push_back('\0');
            FreeEnvironmentStringsA(own);
        }
        for (const auto& v : environment) block.append(v).push_back('\0');
        block.push_back('\0');
        std::string command = "\"" + binPath("icqdump.exe") + "\" " + arguments;
        PROCESS_INFORMATION process{};
        const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, &block[0], nullptr,
                                            &start, &process);
        EXPECT_TRUE(started) << command << ": error " << GetLastError();
        if (started) {
            EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
            GetExitCodeProcess(process.hProcess, &r.status);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(out);
        CloseHandle(err);
        r.out = readAll(outPath);
        r.err = readAll(errPath);
        return r;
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

}  // namespace
