// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar history store: what happens when a protocol reports an avatar
// file as fetched (the contact's picture setting, the Avatar flag, the
// notification on arrival, and the time-stamped history file with its digest
// index entry), and the cleanup of a deleted contact's history folder.
//
// Protocols report arrivals from their own threads, several at once, and the
// user-interface thread may store one too: see Claims below for how two
// arrivals never take one name or keep one picture twice.
#include "facetrove/history_store.h"

#include <windows.h>

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/scoped_win.h"
#include "common/win_lock.h"
#include "facetrove/contact_folder.h"
#include "facetrove/entry_guard.h"
#include "facetrove/file_reading.h"
#include "facetrove/file_worker.h"
#include "facetrove/history_names.h"
#include "facetrove/host_calls.h"
#include "facetrove/interface_thread.h"
#include "facetrove/lifetime.h"
#include "facetrove/notifications.h"
#include "facetrove/plugin_state.h"
#include "facetrove/sha1.h"
#include "host/host_names.h"
#include "host/host_records.h"

namespace facetrove {
namespace {

// A full second of collisions is already unheard of; an hour of them means
// something else is filling the folder, and the search must end.
constexpr int kMaxNameCollisions = 3600;
// The arrived file is read in blocks of this size: memory does not grow
// with the file, however large a protocol makes it.
constexpr DWORD kReadBlock = 64 * 1024;

CalendarTime localTime() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

// The Base64 text of the SHA-1 digest of the file's bytes, as the host
// encodes it. False when the file cannot be opened or read to its end.
bool fileDigestText(const char* path, std::string* text) {
    Sha1Context context;
    sha1Reset(&context);
    {
        const win::AutoCloseFile file = openForReading(path, ShareWith::ReadersAndWriters);
        if (!file) return false;
        std::vector<std::uint8_t> block(kReadBlock);
        const bool read = readToEnd(file.get(), block.data(), kReadBlock, [&](const unsigned char* bytes, DWORD got) {
            sha1AddBytes(&context, bytes, got);
            return true;
        });
        if (!read) return false;
    }
    std::uint8_t digest[kSha1DigestSize];
    sha1Finish(&context, digest);
    char encoded[40] = {};
    host::Base64Request request{encoded, sizeof encoded, digest, static_cast<std::int32_t>(kSha1DigestSize)};
    callService(host::names::kBase64Encode, 0, &request);
    encoded[sizeof encoded - 1] = 0;
    *text = encoded;
    return true;
}

void diskErrorBox() {
    MessageBoxA(nullptr, translate("Disk error: file can't be written (check your disk space)"), "Facetrove",
                MB_ICONERROR);
}

// Copies the arrived file as it is: 0 done, 1 the source cannot be read,
// 2 the destination cannot be made, 3 a write failed. The destination is
// made new: a file that appeared under that name meanwhile is never
// overwritten. A destination that was not written completely is removed: a
// history file that is not the picture must never stand for it.
int plainCopy(const char* source, const char* destination) {
    win::AutoCloseFile in = openForReading(source, ShareWith::ReadersAndWriters);
    if (!in) return 1;
    win::AutoCloseFile out(CreateFileA(destination, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return 2;
    char buffer[16384];
    const bool copied = readToEnd(in.get(), buffer, sizeof buffer, [&](const unsigned char* bytes, DWORD read) {
        DWORD written = 0;
        return WriteFile(out.get(), bytes, read, &written, nullptr) && written == read;
    });
    // Both closed before the incomplete copy is deleted.
    in.reset();
    out.reset();
    if (!copied) DeleteFileA(destination);
    return copied ? 0 : 3;
}

struct Written {
    bool stored;     // a history file stands at the destination
    bool diskError;  // a write failed: the user is told
};

// The history file written by conversion or by copy. The image library is
// an outside component whose answer promises nothing: what it leaves at the
// destination is the history file, and nothing it wrote is taken away.
Written writeHistoryFile(const PluginOptions& o, const char* source, const char* destination) {
    if (const SaveFileFn saveFile = imageLibraries().saveFile) {
        saveFile(source, destination, static_cast<int>(historyFormat(o.Compression)), o.Quality);
        return {fileExists(destination), false};
    }
    const int result = plainCopy(source, destination);
    // Only a failed write is the user's to act on (space); a destination
    // that cannot be made (a drive or share gone) is as silent as a folder
    // that cannot be.
    return {result == 0, result == 3};
}

// The arrivals in flight, across threads. Until its index entry is written
// an arrival holds a claim on its picture's digest for its contact and, once
// it has one, on its history file's path: so no other arrival takes the same
// name (two pictures in one second) or, with duplicates skipped, keeps the
// same picture again before the first one's entry exists. The lock covers
// the claims only: the name search asks the disk outside it (a share may
// take seconds a call), and no host call, window message or box happens
// under it, so it can never take part in a deadlock.
class Claims {
public:
    struct Claim {
        host::Contact contact;
        std::string digest;
        std::string folder;  // the contact folder it is stored in
        std::string path;    // empty until named
        std::string name;    // the file name of `path`
    };
    using Token = std::list<Claim>::iterator;

    // Claims the picture; false when, with duplicates skipped, another
    // arrival is storing the same picture of the contact in the same folder
    // (one storing it in the folder of before a change of the option is no
    // copy in this one, as a file there is none).
    bool take(host::Contact contact, const std::string& digest, const std::string& folder, bool skipDuplicates,
              Token* token) {
        std::lock_guard<win::CriticalSection> lock(m_);
        if (skipDuplicates)
            for (const Claim& c : claims_)
                if (c.contact == contact && c.digest == digest && lstrcmpiA(c.folder.c_str(), folder.c_str()) == 0)
                    return false;
        *token = claims_.insert(claims_.end(), Claim{contact, digest, folder, {}, {}});
        return true;
    }

    // The first free history file name from `time` on (no file, no claim and
    // no index entry of the contact holds it), claimed for `token`; empty
    // when none fits the path length, the search ran out, or Unload gave up
    // on this thread meanwhile. The index is the contact's, across folders:
    // after a change of the history folder, or with the clock set back, a
    // name may be free here and still stand for a file of the old folder,
    // whose entry it would overwrite.
    std::string name(Token token, const std::string& folder, CalendarTime time, const std::string& extension) {
        for (int i = 0; i <= kMaxNameCollisions; ++i) {
            std::string candidate = timeStampedName(time, extension);
            std::string path = folder + candidate;
            if (path.size() > kMaxPathLength || abandoned()) return {};
            // A name is claimed before the disk is asked about it: while the
            // claim holds, no other arrival makes that file, and a file that
            // one made earlier is seen. A name that another arrival claimed
            // is passed over without asking the disk.
            if (claim(token, path, candidate)) {
                if (!fileExists(path.c_str()) && !TextSetting(token->contact, kHistoryModule, candidate.c_str()).text())
                    return candidate;
                unclaim(token);
            }
            if (!stepOneSecond(time)) return {};
        }
        return {};
    }

    void release(Token token) {
        std::lock_guard<win::CriticalSection> lock(m_);
        claims_.erase(token);
    }

private:
    bool claim(Token token, const std::string& path, const std::string& name) {
        std::lock_guard<win::CriticalSection> lock(m_);
        if (claimed(token->contact, path, name)) return false;
        token->path = path;
        token->name = name;
        return true;
    }
    void unclaim(Token token) {
        std::lock_guard<win::CriticalSection> lock(m_);
        token->path.clear();
        token->name.clear();
    }

    // The path, or the name for the same contact in another folder (its
    // index entry would be the same). File names ignore case.
    bool claimed(host::Contact contact, const std::string& path, const std::string& name) const {
        for (const Claim& c : claims_)
            if (!c.path.empty() && (lstrcmpiA(c.path.c_str(), path.c_str()) == 0 ||
                                    (c.contact == contact && lstrcmpiA(c.name.c_str(), name.c_str()) == 0)))
                return true;
        return false;
    }

    win::CriticalSection m_;
    std::list<Claim> claims_;
};

std::atomic<unsigned long> g_historySerial{0};

Claims& claims() {
    static Claims c;
    return c;
}

// The contacts deleted in this session, under a lock of their own: a
// deletion never waits behind an arrival's name search. The mark is set
// before a deleted contact's files go, and stays for the session: the client
// raises the deletion before it removes the contact, and an arrival that
// starts in between still finds the contact's protocol and identifier. A
// deleted contact's handle is taken to stay unused while the client runs.
class DeletedContacts {
public:
    void mark(host::Contact contact) {
        std::lock_guard<win::CriticalSection> lock(m_);
        deleted_.insert(contact);
    }
    bool marked(host::Contact contact) {
        std::lock_guard<win::CriticalSection> lock(m_);
        return deleted_.count(contact) != 0;
    }

private:
    win::CriticalSection m_;
    std::set<host::Contact> deleted_;
};

DeletedContacts& deletedContacts() {
    static DeletedContacts d;
    return d;
}

win::CriticalSection& removalLock() {
    static win::CriticalSection lock;
    return lock;
}

// Releases a claim however the arrival ends.
class ClaimHold {
public:
    explicit ClaimHold(Claims::Token token) : token_(token) {}
    ~ClaimHold() { claims().release(token_); }
    ClaimHold(const ClaimHold&) = delete;
    ClaimHold& operator=(const ClaimHold&) = delete;

private:
    Claims::Token token_;
};

// However an arrival ends, if its contact was deleted meanwhile (the cleanup
// does not wait for arrivals in flight), what it made goes: its history file
// and, when nothing else is in it, the contact's folder. The mark is set
// before the cleanup lists the folder, so a file written before this look
// is the cleanup's to delete, and one written after it is this arrival's.
// The two remove one at a time (removalLock): a folder's removal in
// progress makes a search of it, or another removal, fail for its moment.
class LeftBehind {
public:
    explicit LeftBehind(host::Contact contact) : contact_(contact) {}
    ~LeftBehind() {
        if (folder_.empty() || !deletedContacts().marked(contact_)) return;
        std::lock_guard<win::CriticalSection> hold(removalLock());
        if (!file_.empty()) DeleteFileA(file_.c_str());
        RemoveDirectoryA(folder_.c_str());
    }
    LeftBehind(const LeftBehind&) = delete;
    LeftBehind& operator=(const LeftBehind&) = delete;
    void folderMade(const std::string& folder) { folder_ = folder; }
    // Named before it is written: what a write leaves there is this
    // arrival's, even where it could not be seen at once.
    void fileNamed(const std::string& file) { file_ = file; }

private:
    host::Contact contact_;
    std::string folder_, file_;
};

struct DuplicateSearch {
    host::Contact contact;
    const std::string* digest;
    const std::string* folder;
    int found;
};

int HOST_CDECL duplicateCheck(const char* name, host::LParam param) {
    return guarded(0, [&] {
        auto* search = reinterpret_cast<DuplicateSearch*>(param);
        TextSetting stored(search->contact, kHistoryModule, name);
        // An entry counts only while its file is still on disk.
        if (stored.text() && *search->digest == stored.text() && fileExists((*search->folder + name).c_str()))
            search->found = 1;
        return 0;
    });
}

bool isDuplicate(host::Contact contact, const std::string& folder, const std::string& digest) {
    DuplicateSearch search{contact, &digest, &folder, 0};
    host::EnumSettingsRecord request{duplicateCheck, reinterpret_cast<host::LParam>(&search), kHistoryModule, 0};
    callService(host::names::kEnumSettings, contact, &request);
    return search.found != 0;
}

// The folders of the history layout, one level each, made only once the
// whole contact folder is known: an empty history folder (or one too long
// for the contact's folder) leaves nothing anywhere, least of all a protocol
// folder relative to the working folder. A folder that is already there (or
// a missing parent) is no error here.
bool makeContactFolder(host::Contact contact, const std::string& historyFolder, std::string* folder) {
    char buffer[MAX_PATH];
    if (!contactFolder(contact, historyFolder, buffer, sizeof buffer)) return false;
    // The protocol folder is the contact folder without its last level (an
    // identifier's folder name never holds a backslash).
    std::string protocolFolder = buffer;
    protocolFolder.pop_back();
    protocolFolder.erase(protocolFolder.rfind('\\'));
    // A thread that Unload gave up on makes nothing new: asked again before
    // each level, as a folder on a share may take its time to be made.
    for (const char* level : {historyFolder.c_str(), protocolFolder.c_str(), static_cast<const char*>(buffer)}) {
        if (abandoned()) return false;
        CreateDirectoryA(level, nullptr);
    }
    *folder = buffer;
    return true;
}

// Stores the arrived picture in the contact's history; true when a write
// failed for want of space, which the user is to be told of.
bool storeInHistory(const PluginOptions& o, host::Contact contact, const char* path) {
    const CalendarTime now = localTime();
    if (!fileExists(path)) return false;
    if (deletedContacts().marked(contact)) return false;
    LeftBehind leftBehind(contact);
    const std::string historyFolder = o.History_Folder;
    std::string folder;
    // No contact folder, no file work: never a parent folder instead.
    if (!makeContactFolder(contact, historyFolder, &folder)) return false;
    leftBehind.folderMade(folder);
    std::string digest;
    if (!fileDigestText(path, &digest) || abandoned()) return false;
    const bool skipDuplicates = o.Duplicated != 0;

    Claims::Token token;
    if (!claims().take(contact, digest, folder, skipDuplicates, &token)) return false;
    Written written{false, false};
    std::string name;
    unsigned long serial = 0;
    {
        ClaimHold hold(token);
        if (skipDuplicates && isDuplicate(contact, folder, digest)) return false;
        name = claims().name(token, folder, now,
                             historyExtension(imageLibraries().saveFile != nullptr, o.Compression, path));
        if (name.empty()) return false;
        const std::string destination = folder + name;
        // The name search may have taken long (a share): Unload may have
        // given up on this thread meanwhile.
        if (abandoned()) return false;
        serial = ++g_historySerial;
        leftBehind.fileNamed(destination);
        written = writeHistoryFile(o, path, destination.c_str());
        // Unload gave up waiting while the file was being written (a library
        // or a disk may take that long): no more host calls, and the file,
        // which would have no index entry, goes again.
        if (abandoned()) {
            if (written.stored) DeleteFileA(destination.c_str());
            return false;
        }
        // A file that was not written gets no index entry: a later identical
        // picture would otherwise be skipped as a duplicate of nothing.
        if (written.stored) writeText(contact, kHistoryModule, name.c_str(), digest.c_str());
    }
    if (written.stored)
        if (const auto tell = historyListener().fileStored) tell(contact, folder.c_str(), name.c_str(), serial);
    return written.diskError;
}

// Deletes a deleted contact's history files and, when nothing else is in
// it, its folder (whose text ends with a separator).
void emptyContactFolder(const std::string& folder) {
    std::lock_guard<win::CriticalSection> hold(removalLock());
    WIN32_FIND_DATAA found;
    // The search is closed before the folder's removal, which it would hold up.
    if (const win::AutoFindClose search{FindFirstFileA((folder + "*.*").c_str(), &found)}) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + found.cFileName).c_str());
        } while (FindNextFileA(search.get(), &found));
    }
    // Only an empty folder goes: anything else in it stays, and so does it.
    RemoveDirectoryA(folder.c_str());
}

// The contact's mark goes first: an arrival in flight then removes what it
// still makes (LeftBehind), and none starts. The files are deleted by the
// file thread: the interface thread, which deletes contacts, never waits for
// a share, nor for the contact's arrivals.
void cleanUpContact(host::Contact contact) {
    deletedContacts().mark(contact);
    if (const auto tell = historyListener().contactGoing) tell(contact);
    char folder[MAX_PATH];
    // Without the contact's own folder there is nothing of it to delete.
    if (!contactFolder(contact, folder, sizeof folder)) return;
    std::string path = folder;
    if (!runOnFileThread([path] { emptyContactFolder(path); })) emptyContactFolder(path);
}

}  // namespace

void arrivalStep(const PluginOptions& o, host::Contact contact, const char* path) {
    writeText(contact, kContactPhotoModule, kContactPhotoFile, path);
    writeByte(contact, kModule, kAvatarFlagKey, 1);
    if (o.Popup_Notify == 1) {
        playChangeSound();
        if (o.Popup_Enable) showAvatarPopup(o, contact, true);
    }
    if (!o.Avatars_History) return;
    // The box comes once the arrival is over (a protocol thread never waits
    // for the user: the box is the interface thread's).
    if (storeInHistory(o, contact, path)) runOnInterfaceThread(diskErrorBox);
}

bool contactDeleted(host::Contact contact) { return deletedContacts().marked(contact); }

unsigned long historySerial() { return g_historySerial.load(); }

host::Result HOST_CDECL contactCleanup(host::WParam contact, host::LParam) {
    return handlerBody([&] { cleanUpContact(static_cast<host::Contact>(contact)); });
}

}  // namespace facetrove
