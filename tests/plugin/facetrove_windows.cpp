// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove_windows.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "sandbox/intercept.h"
#include "sandbox/options_dialog.h"

namespace facetrove_windows {

TempFolder::TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // The counter is shared by every TempFolder of the process, so two folders made one after
    // another never get the same name.
    static unsigned counter = 0;
    for (;;) {
        // The name joins the process id and the counter, such as "ftw1234_1\" under the temporary
        // folder, so test processes running side by side also get different folders; it ends with
        // the backslash that path() promises.
        path_ = std::string(base) + "ftw" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) + "\\";
        if (CreateDirectoryA(path_.c_str(), nullptr)) break;
        // Only a name that already exists, such as one left by an earlier run, moves on to the
        // next counter; success or any other error ends the loop.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

TempFolder::~TempFolder() { removeTree(path_); }

void removeTree(const std::string& folder) {
    std::string base = folder;
    // The backslash is needed both for the "*" search pattern and for joining entry names, so
    // "C:\x" becomes "C:\x\".
    if (!base.empty() && base.back() != '\\') base += '\\';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((base + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // FindFirstFileA also lists "." and "..", and following them would recurse into the
            // folder itself and its parent.
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Subfolders are emptied and removed first, because RemoveDirectoryA removes only
                // an empty folder.
                removeTree(base + name);
            } else {
                // Clearing the attributes drops a read-only flag, which would make DeleteFileA
                // fail.
                SetFileAttributesA((base + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA((base + name).c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(base.c_str());
}

void makeFolders(const std::string& folder) {
    // The search starts at index 3 to skip the drive root's backslash; for "C:\a\b\" it creates
    // "C:\a", then "C:\a\b", then the whole path again, and errors such as an existing level are
    // ignored.
    for (std::size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
        CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
}

namespace {
// `folder` must end with a backslash because only "*" is appended; `prefix` is the path relative
// to the first folder, so "x.png" in subfolder "s" is listed as "s\x.png".
void listFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>* out) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    // A missing folder adds nothing, which is how filesUnder gives an empty list.
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            listFiles(folder + name + "\\", prefix + name + "\\", out);
        else
            out->push_back(prefix + name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}
}  // namespace

std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> out;
    listFiles(folder, "", &out);
    // Sorting makes the result independent of the order in which the file system lists entries, so
    // callers can compare it with ElementsAre.
    std::sort(out.begin(), out.end());
    return out;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode writes the picture bytes without newline translation; failures to open or write
    // are not reported.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string readFile(const std::string& path) {
    std::string s;
    // Only read sharing is granted, so the open fails while another handle has the file open for
    // writing, and the answer is then "(missing)".
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "(missing)";
    char buf[4096];
    // The loop below ends when ReadFile fails or reads zero bytes, which is the end of the file.
    DWORD n;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) s.append(buf, n);
    CloseHandle(f);
    return s;
}

// FALSE lets the copy overwrite an existing target.
bool copyFile(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0; }

std::string pluginCopy(const std::string& folder, const std::vector<std::string>& libraries) {
    std::vector<std::pair<std::string, std::string>> same;
    for (const std::string& file : libraries) same.emplace_back(file, file);
    return pluginCopy(folder, same);
}

std::string pluginCopy(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& libraries) {
    // Libraries are copied before the plug-in, and the first failing copy returns "" with the
    // plug-in not copied.
    for (const auto& [file, as] : libraries)
        if (!copyFile(testing_support::binPath(file), folder + as)) return "";
    const std::string plugin = folder + "facetrove.dll";
    return copyFile(testing_support::binPath("facetrove.dll"), plugin) ? plugin : "";
}

sandbox::Plugin* startCopy(const std::string& folder, const std::vector<std::string>& libraries) {
    std::vector<std::pair<std::string, std::string>> same;
    for (const std::string& file : libraries) same.emplace_back(file, file);
    return startCopy(folder, same);
}

sandbox::Plugin* startCopy(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& libraries) {
    // The folder must exist first, because CopyFileA does not create missing folders.
    makeFolders(folder);
    const std::string copy = pluginCopy(folder, libraries);
    // EXPECT rather than ASSERT so the function can still return a value: the test is marked
    // failed and the caller gets null.
    EXPECT_FALSE(copy.empty()) << "the plug-in or a library is missing in " << testing_support::binFolder();
    if (copy.empty()) return nullptr;
    std::string error;
    sandbox::Plugin* plugin = sandbox::Host::get().load(copy, &error);
    EXPECT_NE(plugin, nullptr) << error;
    // ModulesLoaded is raised only after a successful load.
    if (plugin) sandbox::Host::get().modulesLoaded();
    return plugin;
}

namespace {

// Little-endian, low byte first, as the BMP header fields and the deflate block lengths are
// stored.
void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
// Big-endian, as PNG stores chunk lengths, sizes and CRCs.
void put32be(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

// The reflected CRC-32 used by PNG, computed bit by bit; 0u - (crc & 1u) is all ones when the low
// bit is set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A chunk is its data length, a four-byte type, the data and a CRC taken over type and data but
// not the length.
void chunk(std::string& png, const char* type, const std::string& data) {
    put32be(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    put32be(png, crc32(typed));
}

}  // namespace

std::string bmpBytes(int width, int height, std::uint32_t colour) {
    // Each pixel row is padded to a multiple of four bytes: width 5 gives 15 bytes, rounded up to
    // 16.
    const int stride = (width * 3 + 3) & ~3;
    std::string s = "BM";
    // The 14-byte file header and the 40-byte info header make up the 54 bytes before the pixels,
    // used in both the file size and the pixel offset.
    put32(s, 54 + stride * height);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);
    put32(s, static_cast<std::uint32_t>(width));
    put32(s, static_cast<std::uint32_t>(height));
    put16(s, 1);
    put16(s, 24);
    for (int i = 0; i < 6; ++i) put32(s, 0);
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            row += static_cast<char>((colour >> 16) & 0xFF);  // blue
            row += static_cast<char>((colour >> 8) & 0xFF);
            row += static_cast<char>(colour & 0xFF);
        }
        row.resize(static_cast<std::size_t>(stride), '\0');
        s += row;
    }
    return s;
}

// Each raw row is filter byte 0 followed by R, G, B per pixel, so a 2x2 picture makes 14 raw
// bytes.
std::string pngBytes(int width, int height, std::uint32_t colour) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < width; ++x) {
            raw += static_cast<char>(colour & 0xFF);
            raw += static_cast<char>((colour >> 8) & 0xFF);
            raw += static_cast<char>((colour >> 16) & 0xFF);
        }
    }
    // zlib stream of stored blocks.
    std::string z = "\x78\x01";
    // Deflate stored blocks hold at most 65535 bytes, so larger data is split; only the last block
    // carries the final flag, and empty data still gets one empty final block.
    for (std::size_t at = 0;; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z += static_cast<char>(last ? 1 : 0);
        // Each length is followed by its ones' complement: for 14 bytes, 0x000E and then 0xFFF1.
        put16(z, static_cast<unsigned>(n));
        put16(z, static_cast<unsigned>(~n & 0xFFFF));
        z += raw.substr(at, n);
        if (last) break;
    }
    // Adler-32 of the uncompressed bytes closes the zlib stream.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32be(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32be(header, static_cast<std::uint32_t>(width));
    put32be(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    // IHDR comes first and IEND last, and one IDAT carries the whole stream.
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

SIZE bitmapSize(HGDIOBJ bitmap) {
    BITMAP b{};
    // The type check comes first so that GetObjectA never fills a BITMAP from another kind of GDI
    // object; null, other objects and failures all give {0, 0}.
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP || !GetObjectA(bitmap, sizeof b, &b)) return SIZE{0, 0};
    return SIZE{b.bmWidth, b.bmHeight};
}

std::string windowText(HWND window) {
    // Starts empty so that a failed call gives ""; titles longer than the buffer are cut off.
    char text[2048] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string itemText(HWND dialog, int control) { return windowText(GetDlgItem(dialog, control)); }

// SendMessageA returns only after the button has handled the click, so its effects are visible to
// the caller's next line.
void click(HWND dialog, int control) { SendMessageA(GetDlgItem(dialog, control), BM_CLICK, 0, 0); }

namespace {

struct Search {
    std::string title;
    std::vector<HWND> found;
};

BOOL CALLBACK collectTitled(HWND w, LPARAM l) {
    auto* s = reinterpret_cast<Search*>(l);
    if (windowText(w) == s->title) s->found.push_back(w);
    // TRUE continues the enumeration so that every match is collected.
    return TRUE;
}

// Has WriteFile's signature so it can be patched in for it; it reports zero bytes written and a
// full disk.
BOOL WINAPI failingWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
    if (written) *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

}  // namespace

std::vector<HWND> windowsTitled(const std::string& title) {
    Search search{title, {}};
    EnumThreadWindows(GetCurrentThreadId(), collectTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void makeWritesFail(void* module, bool fail) {
    // The real address is looked up on each call, so calling with false puts kernel32's WriteFile
    // back in place of the stub.
    void* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteFile"));
    sandbox::patchImport(module, "kernel32.dll", "WriteFile", fail ? reinterpret_cast<void*>(failingWriteFile) : real);
}

}  // namespace facetrove_windows
