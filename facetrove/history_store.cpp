// The avatar history store: what happens when a protocol reports an avatar
// file as fetched (the contact's picture setting, the Avatar flag, the
// notification on arrival, and the time-stamped history file with its digest
// index entry), and the cleanup of a deleted contact's history folder.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "facetrove/contact_folder.h"
#include "facetrove/history_names.h"
#include "facetrove/host_calls.h"
#include "facetrove/plugin_state.h"
#include "facetrove/sha1.h"
#include "facetrove/viewer.h"
#include "host/host_names.h"
#include "host/host_records.h"

namespace facetrove {
namespace {

// A full second of collisions is already unheard of; an hour of them means
// something else is filling the folder, and the search must end.
constexpr int kMaxNameCollisions = 3600;

// The extension of a history file: the chosen output format with the image
// library, the arrived file's last three characters as they are without it.
std::string historyExtension(const char* arrivedPath) {
    if (imageLibraries().saveFile) {
        static const char* const formats[] = {"bmp", "png", "gif", "jpg"};
        const unsigned format = options().Compression;
        // The options page never stores another value; a hand-edited one
        // gets the format that SaveFile is then asked for (BMP).
        return formats[format < 4 ? format : 0];
    }
    const std::size_t n = std::strlen(arrivedPath);
    return std::string(arrivedPath + (n > 3 ? n - 3 : 0));
}

int historyFormat() { return options().Compression < 4 ? options().Compression : static_cast<int>(kImageBmp); }

CalendarTime localTime() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

bool readWholeFile(const char* path, std::vector<std::uint8_t>* bytes) {
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart < 0x7FFFFFFF;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes->empty() ||
             (ReadFile(f, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) && read == bytes->size());
    }
    CloseHandle(f);
    return ok;
}

// The Base64 text of the file's SHA-1 digest, as the host encodes it.
std::string digestText(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t digest[kSha1DigestSize];
    sha1Digest(bytes.data(), bytes.size(), digest);
    char text[40] = {};
    host::Base64Request request{text, sizeof text, digest, static_cast<std::int32_t>(kSha1DigestSize)};
    callService(host::names::kBase64Encode, 0, &request);
    text[sizeof text - 1] = 0;
    return text;
}

void diskErrorBox() {
    MessageBoxA(nullptr, translate("Disk error: file can't be written (check your disk space)"), "Facetrove",
                MB_ICONERROR);
}

// Copies the arrived file as it is: 0 done, 1 the source cannot be read,
// 2 the destination cannot be made, 3 a write failed. A destination that was
// not written completely is removed: a history file that is not the picture
// must never stand for it.
int plainCopy(const char* source, const char* destination) {
    HANDLE in = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return 1;
    HANDLE out = CreateFileA(destination, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return 2;
    }
    char buffer[16384];
    int result = 0;
    for (;;) {
        DWORD read = 0, written = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &read, nullptr)) {
            result = 3;
            break;
        }
        if (read == 0) break;
        if (!WriteFile(out, buffer, read, &written, nullptr) || written != read) {
            result = 3;
            break;
        }
    }
    CloseHandle(in);
    CloseHandle(out);
    if (result != 0) DeleteFileA(destination);
    return result;
}

// The history file written by conversion or by copy. False when no complete
// file stands at `destination` afterwards.
bool writeHistoryFile(const char* source, const char* destination) {
    if (const SaveFileFn saveFile = imageLibraries().saveFile) {
        const bool ok = saveFile(source, destination, historyFormat(), options().Quality) != 0;
        if (ok && fileExists(destination)) return true;
        DeleteFileA(destination);
        return false;
    }
    const int result = plainCopy(source, destination);
    // The user can act on a destination that cannot be made or written
    // (space, rights); a source that vanished is nothing to tell.
    if (result == 2 || result == 3) diskErrorBox();
    return result == 0;
}

struct DuplicateSearch {
    host::Contact contact;
    const std::string* digest;
    const std::string* folder;
    int found;
};

int HOST_CDECL duplicateCheck(const char* name, host::LParam param) {
    auto* search = reinterpret_cast<DuplicateSearch*>(param);
    TextSetting stored(search->contact, kHistoryModule, name);
    // An entry counts only while its file is still on disk.
    if (stored.text() && *search->digest == stored.text() && fileExists((*search->folder + name).c_str()))
        search->found = 1;
    return 0;
}

bool isDuplicate(host::Contact contact, const std::string& folder, const std::string& digest) {
    DuplicateSearch search{contact, &digest, &folder, 0};
    host::EnumSettingsRecord request{duplicateCheck, reinterpret_cast<host::LParam>(&search), kHistoryModule, 0};
    callService(host::names::kEnumSettings, contact, &request);
    return search.found != 0;
}

// The folders of the history layout, one level each; a folder that is
// already there (or a missing parent) is no error here.
bool makeContactFolder(host::Contact contact, std::string* folder) {
    CreateDirectoryA(options().History_Folder, nullptr);
    const char* protocol = contactProtocol(contact);
    if (!protocol) return false;
    std::string protocolFolder;
    if (protocolFolderPath(options().History_Folder, protocol, &protocolFolder))
        CreateDirectoryA(protocolFolder.c_str(), nullptr);
    char buffer[MAX_PATH];
    if (!contactFolder(contact, buffer, sizeof buffer)) return false;
    CreateDirectoryA(buffer, nullptr);
    *folder = buffer;
    return true;
}

// The first time-stamped name from `time` on that no file of the contact
// folder holds; empty when none fits the path length or the search ran out.
std::string freeName(const std::string& folder, CalendarTime time, const std::string& extension) {
    for (int i = 0; i <= kMaxNameCollisions; ++i) {
        const std::string name = timeStampedName(time, extension);
        if (folder.size() + name.size() > kMaxPathLength) return {};
        if (!fileExists((folder + name).c_str())) return name;
        if (!stepOneSecond(time)) return {};
    }
    return {};
}

void storeInHistory(host::Contact contact, const char* path) {
    const CalendarTime now = localTime();
    if (!fileExists(path)) return;
    std::string folder;
    // No contact folder, no file work: never a parent folder instead.
    if (!makeContactFolder(contact, &folder)) return;
    const std::string name = freeName(folder, now, historyExtension(path));
    if (name.empty()) return;
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, &bytes)) return;
    const std::string digest = digestText(bytes);
    bytes = {};
    if (options().Duplicated && isDuplicate(contact, folder, digest)) return;
    // A file that was not written gets no index entry: a later identical
    // picture would otherwise be skipped as a duplicate of nothing.
    if (!writeHistoryFile(path, (folder + name).c_str())) return;
    writeText(contact, kHistoryModule, name.c_str(), digest.c_str());
    if (HWND viewer = viewerOf(contact)) addNewHistoryFile(viewer, name.c_str());
}

}  // namespace

void arrivalStep(host::Contact contact, const char* path) {
    writeText(contact, kContactPhotoModule, kContactPhotoFile, path);
    writeByte(contact, kModule, kAvatarFlagKey, 1);
    if (options().Popup_Notify == 1) {
        playChangeSound();
        if (options().Popup_Enable) showAvatarPopup(contact, true);
    }
    if (!options().Avatars_History) return;
    storeInHistory(contact, path);
}

host::Result HOST_CDECL contactCleanup(host::WParam contact, host::LParam) {
    if (HWND viewer = viewerOf(contact)) SendMessageA(viewer, WM_CLOSE, 0, 0);
    char folder[MAX_PATH];
    // Without the contact's own folder there is nothing of it to delete.
    if (!contactFolder(contact, folder, sizeof folder)) return 0;
    const std::string base = folder;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((base + "*.*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((base + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Only an empty folder goes: anything else in it stays, and so does it.
    RemoveDirectoryA(folder);
    return 0;
}

}  // namespace facetrove
