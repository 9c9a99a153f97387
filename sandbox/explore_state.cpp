// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/explore_state.h"

#include <wincrypt.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "facetrove/resource.h"
#include "host/host_names.h"
#include "host/host_records.h"
#include "sandbox/host.h"
#include "sandbox/protocols.h"
#include "sandbox/services.h"

namespace sandbox {

// Holds the one exploration state of the process. The HostPart made on the first call is given a
// reset that replaces the state with a default Exploration. That empties root, so exploring()
// turns false again. When the reset runs is left to HostPart.
Exploration& exploration() {
    static Exploration e;
    static const HostPart part("exploration", [] { e = Exploration(); });
    return e;
}

bool exploring() { return !exploration().root.empty(); }

void noteInput(const std::string& path) {
    Exploration& e = exploration();
    // Before explore-begin the root is empty, and nothing is noted.
    if (e.root.empty()) return;
    const std::string prefix = lower(e.root + "\\");
    const std::string p = lower(path);
    // Matching ignores case and needs the root plus a backslash as prefix. With root C:\Out, the
    // path c:\out\Pictures\a.png gives the relative name pictures\a.png, while C:\Outer\x and the
    // root itself are ignored.
    if (p.compare(0, prefix.size(), prefix) != 0) return;
    const std::string relative = p.substr(prefix.size());
    e.inputs.insert(relative);
    std::string bytes;
    // Only files under the pictures folder have their bytes kept, as they are at this moment. A
    // picture that cannot be read is still listed among the inputs.
    if (relative.compare(0, 9, "pictures\\") == 0 && readBytes(path, &bytes)) e.pictures[relative] = bytes;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    // A missing or unreadable folder makes FindFirstFileA fail and gives an empty list.
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string n = fd.cFileName;
        // The . and .. entries are skipped. A folder's name gets a trailing backslash, so callers
        // can tell folders from files with endsWith(name, "\\").
        if (n != "." && n != "..") names.push_back(n + ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "\\" : ""));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

std::string currentDirectory() {
    char buffer[MAX_PATH] = "";
    // On failure the buffer keeps its empty start, and the result is an empty string.
    GetCurrentDirectoryA(MAX_PATH, buffer);
    return buffer;
}

bool readBytes(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // Streams the whole file in binary mode, so no newline translation alters the bytes.
    s << in.rdbuf();
    *bytes = s.str();
    return true;
}

std::string digestText(const std::string& bytes) {
    BYTE digest[20] = {};
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    DWORD size = sizeof digest;
    // The chain stops at the first call that fails. Each handle that was obtained is released
    // below, whatever the outcome.
    const bool ok = CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                    CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                    CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
                    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
    // A failed hash gives this marker text rather than an empty string.
    if (!ok) return "(no digest)";
    // Twenty digest bytes encode to 28 Base64 characters, which fit in these 40 with the
    // terminator.
    char text[40] = {};
    host::Base64Request r{text, sizeof text, digest, 20};
    Host::get().call(host::names::kBase64Encode, 0, &r);
    return text;
}

std::string formatOf(const std::string& bytes) {
    // Tests the leading signature of each format. A string shorter than a signature simply fails
    // that test, and anything unrecognized, empty input included, gives ?.
    if (bytes.compare(0, 2, "BM") == 0) return "bmp";
    if (bytes.compare(0, 4, "\x89PNG") == 0) return "png";
    if (bytes.compare(0, 4, "GIF8") == 0) return "gif";
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8)
        return "jpg";
    return "?";
}

std::string currentHistoryFolder() {
    HostLock lock(hostMutex());
    // The stored History_Folder option, read under the host lock, takes precedence over the
    // profile's folder.
    if (auto stored = Host::get().db().text(0, "Facetrove", "History_Folder")) return *stored;
    return config().profileFolder + "\\" + kHistoryFolderName + "\\";
}

std::string contactPartOn(const std::string& protocol, host::Contact c) {
    FakeProtocol* p = protocols().find(protocol);
    // An unknown protocol gives an empty string, and so do a contact it holds no identifier for
    // and an identifier of any other type.
    if (!p) return {};
    HostLock lock(hostMutex());
    auto it = p->identifiers.find(c);
    if (it == p->identifiers.end()) return {};
    const ContactIdentifier& id = it->second;
    // A text identifier is used as it is. A dword is printed as signed, so 4294967295 gives
    // PROTO\-1, while byte and word values print unsigned.
    if (id.type == host::kInfoText) return protocol + "\\" + id.text;
    if (id.type == host::kInfoDword) return protocol + "\\" + std::to_string(static_cast<std::int32_t>(id.number));
    if (id.type == host::kInfoByte || id.type == host::kInfoWord) return protocol + "\\" + std::to_string(id.number);
    return {};
}

std::string contactPart(host::Contact c) {
    std::optional<std::string> protocol;
    {
        // The lock's scope ends before contactPartOn, which takes the host lock again itself.
        HostLock lock(hostMutex());
        protocol = Host::get().db().text(c, "Protocol", "p");
    }
    return protocol ? contactPartOn(*protocol, c) : std::string();
}

std::string displayNameOf(host::Contact c) {
    const auto name = Host::get().call(host::names::kGetContactDisplayName, c, 0);
    // A null result and kServiceNotFound both give an empty name.
    return name && name != host::kServiceNotFound ? reinterpret_cast<const char*>(name) : "";
}

namespace {

struct TitleSearch {
    std::string ending;
    HWND found = nullptr;
};

// Enumeration callback that returns FALSE to stop at the first visible window whose title ends
// with the searched text. Titles are read up to 1023 characters.
BOOL CALLBACK findByTitleEnding(HWND w, LPARAM l) {
    auto* s = static_cast<TitleSearch*>(reinterpret_cast<void*>(l));
    char title[1024] = "";
    GetWindowTextA(w, title, sizeof title);
    if (IsWindowVisible(w) && endsWith(title, s->ending)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND viewerWindow(host::Contact c) {
    // Only windows of the calling thread are searched. With an empty display name, any visible
    // window whose title ends with ": " matches.
    TitleSearch search{": " + displayNameOf(c), nullptr};
    EnumThreadWindows(GetCurrentThreadId(), findByTitleEnding, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<std::string> viewerLines(HWND viewer) {
    std::vector<std::string> lines;
    HWND list = GetDlgItem(viewer, IDC_FT_VIEWER_LIST);
    // Reads every entry of the viewer's list box in order, index 0 first.
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[512] = "";
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

long long timeKey(const std::string& entry) {
    // Character positions of the 14 digits in an entry. The separators at positions 4, 7, 10, 13
    // and 16 are skipped, so 1234-56-78 90:12:34 gives 12345678901234.
    static const int digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    // An entry shorter than 19 characters gets 0, and so does one with a non-digit at any listed
    // position.
    if (entry.size() < 19) return 0;
    long long key = 0;
    for (int i : digits) {
        if (!std::isdigit(static_cast<unsigned char>(entry[static_cast<std::size_t>(i)]))) return 0;
        key = key * 10 + (entry[static_cast<std::size_t>(i)] - '0');
    }
    return key;
}

}  // namespace sandbox
