// icqdump: shows what an ICQCorp 98 history holds before it is imported.
// The same tool on Linux and, for users, as a Windows console program.
#include <iostream>
#include <string>
#include <vector>

#include "ledgerlift/icq_dump.h"

#ifdef _WIN32
#include <windows.h>

#include "ledgerlift/win_file.h"

namespace {

// A console shows the bytes it is given in its own code page, so UTF-8
// Cyrillic would come out garbled: lines for a console go to it as UTF-16.
// Output to a file or a pipe stays UTF-8.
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
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        if (n <= 0) return false;
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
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

}  // namespace
#endif

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    ledgerlift::DumpSystem system;
#ifdef _WIN32
    // The plug-in's own way in: shares the files with a running ICQCorp as the import does.
    system.open = ledgerlift::openWindowsFile;
    system.openFailure = windowsOpenFailure;
    const HANDLE stdOut = GetStdHandle(STD_OUTPUT_HANDLE);
    if (isConsole(stdOut)) {
        ConsoleBuffer console(stdOut);
        std::ostream out(&console);
        return ledgerlift::runIcqDump(args, out, std::cerr, system);
    }
#endif
    return ledgerlift::runIcqDump(args, std::cout, std::cerr, system);
}
