// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Scenario steps for the import plug-in: ICQCorp 98 histories to import,
// written by the fixture writer (fixtures/), icqdump run on them, the
// progress dialog that a long import shows, and the histories as the
// database holds them afterwards.
#include <windows.h>

#include <fstream>
#include <sstream>

#include "icq_fixture.h"
#include "sandbox/host.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/scenario.h"

namespace sandbox {
namespace {

// Converts in two passes: the first call, with no buffer, returns the length in wide characters,
// and the second fills a string of that size. Empty input or a failed conversion gives a count of
// zero or less, which is clamped to an empty string, and the second call is skipped.
std::wstring wide(const std::string& text, UINT codePage) {
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &w[0], n);
    return w;
}

// Mirrors wide: it measures first, then converts into a buffer of the measured size, and returns
// an empty string when the count is zero or less.
std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// Reads the whole file in binary mode, so "\r\n" line ends reach the caller unchanged. A file that
// cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs icqdump.exe of the plug-in folder as a user runs it from a command
// prompt, its output in files; each line of it for the transcript.
void runIcqdump(const Step& s, ScenarioContext& ctx) {
    // The program path is quoted so that a folder with spaces stays one argument. An argument that
    // is empty or starts with '-' is passed as given, so options stay options. Any other argument
    // becomes a path in the output folder; for example "h.dat" becomes ctx.outPath("h.dat").
    std::string command = "\"" + ctx.pluginPath("icqdump.exe") + "\"";
    for (const auto& a : s.args)  // a file name is taken from the output folder
        command += " \"" + (a.empty() || a[0] == '-' ? a : ctx.outPath(a)) + "\"";
    const std::string outPath = ctx.outPath("icqdump-out.txt"), errPath = ctx.outPath("icqdump-err.txt");
    // bInheritHandle is TRUE so that the child can use the two files as its standard output and
    // error. CreateProcessW is also told to inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS, 0, nullptr);
    // If only one of the two files could be created, it is closed before the throw, so no handle
    // stays open.
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        throw StepError("cannot write " + outPath);
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = err;
    // CreateProcessW may write into its command-line buffer, so the command goes in a mutable wide
    // string.
    std::wstring line = wide(command, CP_UTF8);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    // The error is read right after the call, before the CloseHandle calls below can overwrite it.
    const DWORD error = GetLastError();
    // The parent's copies of the two handles are closed whether or not the start worked. A started
    // child holds its own inherited copies.
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw StepError("cannot start " + ctx.pluginPath("icqdump.exe") + ": error " + std::to_string(error));
    DWORD status = 0;
    // The wait has no timeout, so a hung icqdump blocks the step. The exit code is read only after
    // the process has ended.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Standard output lines are indented by two spaces and standard error lines are marked
    // "stderr:". The files are read only after the process exits, so the two streams appear one
    // after the other, never interleaved. Each file is deleted once it has been shown.
    for (const auto& [path, prefix] : {std::make_pair(outPath, "  "), std::make_pair(errPath, "  stderr: ")}) {
        std::istringstream text(readFile(path));
        for (std::string l; std::getline(text, l);) {
            // The file was read in binary, so the '\r' of each "\r\n" line end is dropped here.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            ctx.say(prefix + l);
        }
        DeleteFileA(path.c_str());
    }
    // A zero status adds nothing to the transcript.
    if (status != 0) ctx.say("  icqdump exit status " + std::to_string(status));
}

// An event's text as people read it: the blob's bytes in the code page
// they were written in, turned into UTF-8 for the transcript.
std::string eventText(const HistoryEvent& e, UINT codePage) {
    // first holds the bytes up to the first zero, or the whole blob if it has none. Every type
    // except 1 shows only that part.
    const std::string blob(e.blob.begin(), e.blob.end());
    const std::string first = blob.substr(0, blob.find('\0'));
    if (e.type != 1) return "\"" + utf8(wide(first, codePage)) + "\"";
    // A URL: address, zero, description, zero.
    const auto second = blob.size() > first.size() ? blob.substr(first.size() + 1) : std::string();
    return "address \"" + utf8(wide(first, codePage)) + "\", description \"" +
           utf8(wide(second.substr(0, second.find('\0')), codePage)) + "\"";
}

}  // namespace

void registerIcqSteps() {
    addStep("icq-sample", "icq-sample NAME           write NAME.dat and NAME.idx, a sample ICQCorp 98 history",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& name = arg(s, 0, "name");
                const std::string base = ctx.outPath(name);
                const auto history = icq_fixture::historyOf(icq_fixture::sampleRecords());
                // The record count reported below comes from a second call to sampleRecords().
                if (!history.write(base + ".dat", base + ".idx")) throw StepError("cannot write " + base + ".dat/.idx");
                ctx.say("  sample history written to " + base + ".dat and " + base + ".idx (" +
                        std::to_string(icq_fixture::sampleRecords().size()) + " records)");
            });
    addStep("icq-history", "icq-history NAME RECORDS NUMBERS   write a history of that many messages, spread over user numbers 1001...",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string base = ctx.outPath(arg(s, 0, "name"));
                const long long records = number(arg(s, 1, "records"), "records");
                const long long numbers = number(arg(s, 2, "numbers"), "numbers");
                // Zero records is allowed and writes an empty history. At most 9000 numbers keeps
                // the user numbers between 1001 and 10000.
                if (records < 0 || numbers < 1 || numbers > 9000) throw StepError("records >= 0, numbers 1 to 9000");
                icq_fixture::History h;
                // Records cycle over the numbers. For example, five records over two numbers go to
                // 1001, 1002, 1001, 1002 and 1001 with the texts "message 1" to "message 5". The
                // fourth field alternates between 0 and 1, and the last starts at 986112000 and
                // grows by 60 per record.
                for (long long i = 0; i < records; ++i)
                    h.add({icq_fixture::kMessage, static_cast<std::int32_t>(1001 + i % numbers),
                           "message " + std::to_string(i + 1), static_cast<std::uint32_t>(i % 2),
                           static_cast<std::uint32_t>(986112000 + i * 60)});
                h.end();
                if (!h.write(base + ".dat", base + ".idx")) throw StepError("cannot write " + base + ".dat/.idx");
                ctx.say("  history of " + std::to_string(records) + " messages to " + std::to_string(numbers) +
                        " numbers written to " + base + ".dat and " + base + ".idx");
            });
    addStep("icqdump", "icqdump [OPTION...] FILE.dat   run icqdump.exe of the plug-in folder and show what it prints",
            runIcqdump);
    addStep("icq-contact", "icq-contact ALIAS NUMBER   name the ICQ Corp contact whose UIN is NUMBER",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& alias = arg(s, 0, "alias");
                const auto uin = static_cast<std::uint32_t>(number(arg(s, 1, "number"), "number"));
                // The lock is held for the whole scan of the database.
                HostLock lock(hostMutex());
                const Database& db = Host::get().db();
                // The first contact in db.contacts() order whose "Protocol"/"p" is "ICQ Corp" and
                // whose UIN matches is named. Later contacts with the same UIN are ignored, and no
                // match throws.
                for (const ContactHandle c : db.contacts())
                    if (db.text(c, "Protocol", "p") == std::optional<std::string>("ICQ Corp") &&
                        db.number(c, "ICQ Corp", "UIN") == uin) {
                        ctx.contacts[alias] = c;
                        ctx.say("  contact " + alias + " = " + std::to_string(c));
                        return;
                    }
                throw StepError("no ICQ Corp contact has the UIN " + std::to_string(uin));
            });
    addStep("history", "history CONTACT [codepage=N]   print the contact's history events (texts in code page N, default 1252)",
            [](const Step& s, ScenarioContext& ctx) {
                const host::Contact c = ctx.contact(arg(s, 0, "contact"));
                // The code page is given as a number and defaults to 1252 when the option is
                // absent.
                const auto codePage = static_cast<UINT>(s.option("codepage") ? number(*s.option("codepage"), "codepage") : 1252);
                HostLock lock(hostMutex());
                const EventList& events = Host::get().db().events(c);
                if (events.empty()) ctx.say("  no events");
                std::size_t n = 0;
                // Events are numbered from 1. Type 0 reads as a message, 1 as a URL, and any other
                // type by its number. Flag bit 2 marks a sent event; without it the event is shown
                // as received.
                for (const HistoryEvent& e : events)
                    ctx.say("  " + std::to_string(++n) + ": " + (e.type == 0 ? "message" : e.type == 1 ? "URL" : "type " + std::to_string(e.type)) +
                            ((e.flags & 2) ? ", sent" : ", received") + ", " + eventText(e, codePage));
            });
    addStep("progress-dialog", "progress-dialog stand-in|real|fail   the progress dialog a plug-in creates (stand-in by default)",
            [](const Step& s, ScenarioContext&) {
                const std::string& kind = arg(s, 0, "stand-in, real or fail");
                ProgressScript& p = progressScript();
                // The kind is checked before any field changes, so a wrong kind leaves the script
                // as it was.
                if (kind != "stand-in" && kind != "real" && kind != "fail")
                    throw StepError("progress-dialog takes stand-in, real or fail");
                p.realDialog = kind == "real";
                p.creationFailure = kind == "fail" ? static_cast<std::int32_t>(0x80040154) : 0;  // class not registered
            });
    addStep("progress-clock", "progress-clock real|MS   the plug-ins' tick count: the real one, or MS more on every reading",
            [](const Step& s, ScenarioContext&) {
                const std::string& v = arg(s, 0, "real or milliseconds");
                ProgressScript& p = progressScript();
                p.realClock = v == "real";
                // With "real", clockStep keeps its previous value.
                if (!p.realClock) p.clockStep = static_cast<std::uint32_t>(number(v, "milliseconds"));
            });
    addStep("progress-cancel", "progress-cancel N         the user presses Cancel before the progress dialog's Nth HasUserCancelled",
            [](const Step& s, ScenarioContext&) {
                progressScript().cancelAtAsk = static_cast<int>(number(arg(s, 0, "N"), "N"));
            });
    addStep("progress-screenshot", "progress-screenshot FILE.bmp N   capture the shell's progress dialog at its Nth HasUserCancelled",
            [](const Step& s, ScenarioContext& ctx) {
                ProgressScript& p = progressScript();
                // The file name is taken from the output folder.
                p.screenshotPath = ctx.outPath(arg(s, 0, "file"));
                p.screenshotAtAsk = static_cast<int>(number(arg(s, 1, "N"), "N"));
            });
}

}  // namespace sandbox
