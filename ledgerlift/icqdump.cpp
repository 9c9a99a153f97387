// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// icqdump: shows what an ICQCorp 98 history holds before it is imported.
// The same tool on Linux and, for users, as a Windows console program.
#include <cwchar>
#include <iostream>
#include <string>
#include <vector>

#include "ledgerlift/icq_dump.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "ledgerlift/win_file.h"
#include "ledgerlift/wtf8.h"

namespace {

// A console shows the bytes it is given in its own code page, so UTF-8
// Cyrillic would come out garbled: lines for a console go to it as UTF-16
// (the messages too: they name paths). Output to a file or a pipe stays
// UTF-8.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        pending_ += static_cast<char>(c);
        return c == '\n' && !writeLines() ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        return writeLines() ? n : 0;
    }
    int sync() override { return writeAll() ? 0 : -1; }

private:
    // Whole lines only: a character's UTF-8 bytes never straddle a line.
    bool writeLines() {
        const auto end = pending_.rfind('\n');
        if (end == std::string::npos) return true;
        const bool ok = write(pending_.substr(0, end + 1));
        pending_.erase(0, end + 1);
        return ok;
    }
    bool writeAll() {
        const bool ok = write(pending_);
        pending_.clear();
        return ok;
    }
    bool write(const std::string& utf8) {
        if (utf8.empty()) return true;
        // Also a path's lone surrogate (WTF-8) goes out as the name has it.
        const std::u16string wide = ledgerlift::utf16FromWtf8(utf8);
        DWORD written = 0;
        return WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
               written == wide.size();
    }

    HANDLE console_;
    std::string pending_;
};

bool isConsole(HANDLE h) {
    DWORD mode;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// In the tool's own words, the same in every Windows language.
std::string windowsOpenFailure() {
    const DWORD e = GetLastError();
    switch (e) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "another program has it open and shares it with none";
    case ERROR_INVALID_NAME: return "not a valid file name";
    default: return "Windows error " + std::to_string(e);
    }
}

// Paths travel through the tool as WTF-8 and reach Windows as its wide
// names: any name the file system holds, in any code page.
std::wstring wide(const std::string& path) {
    const std::u16string w = ledgerlift::utf16FromWtf8(path);
    return std::wstring(w.begin(), w.end());
}

// The plug-in's own way in: shares the files with a running ICQCorp as the import does.
std::unique_ptr<ledgerlift::ByteSource> openWide(const std::string& path) {
    return ledgerlift::adoptWindowsFile(CreateFileW(wide(path).c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

ledgerlift::PathKind windowsPathKind(const std::string& path) {
    const DWORD a = GetFileAttributesW(wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return ledgerlift::PathKind::Missing;
    return a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? ledgerlift::PathKind::Other
                                                                  : ledgerlift::PathKind::File;
}

// A write to a pipe fails when its reader has gone (| more, quit): the
// C run-time says only EINVAL, the handle tells which.
bool outputIsPipe() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE; }

// The arguments as Windows holds them (UTF-16), not as the code page for
// programs that are not Unicode can spell them: main's are the latter.
std::vector<std::string> wideArguments() {
    std::vector<std::string> args;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return args;
    for (int i = 1; i < argc; ++i)
        args.push_back(ledgerlift::wtf8FromUtf16(std::u16string(argv[i], argv[i] + std::wcslen(argv[i]))));
    LocalFree(argv);
    return args;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args = wideArguments();
    ledgerlift::DumpSystem system;
    system.open = openWide;
    system.openFailure = windowsOpenFailure;
    system.pathKind = windowsPathKind;
    system.outputClosed = outputIsPipe;

    const HANDLE stdOut = GetStdHandle(STD_OUTPUT_HANDLE), stdErr = GetStdHandle(STD_ERROR_HANDLE);
    ConsoleBuffer outConsole(stdOut), errConsole(stdErr);
    std::ostream consoleOut(&outConsole), consoleErr(&errConsole);
    std::ostream& out = isConsole(stdOut) ? consoleOut : std::cout;
    std::ostream& err = isConsole(stdErr) ? consoleErr : std::cerr;
    const int status = ledgerlift::runIcqDump(args, out, err, system);
    err.flush();
    return status;
}

#else

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return ledgerlift::runIcqDump(args, std::cout, std::cerr);
}

#endif
