// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/relocation.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <mutex>

#include "common/win_lock.h"
#include "sandbox/pe_image.h"

namespace sandbox {
namespace {

// ntdll's load notifications (Windows Vista and later; Wine has them).
struct NotificationData {
    // The record ntdll hands to the callback; only `fullName` and `base` are read here.
    ULONG flags;
    const UNICODE_STRING* fullName;
    const UNICODE_STRING* baseName;
    void* base;
    ULONG size;
};
using NotificationFn = VOID(CALLBACK*)(ULONG reason, const NotificationData* data, PVOID context);
using RegisterFn = LONG(NTAPI*)(ULONG flags, NotificationFn callback, PVOID context, PVOID* cookie);
// The reason given for a load; `dllLoaded` ignores every other reason, unloads included.
constexpr ULONG kDllLoaded = 1;

// The process-wide list of DLLs whose loads are noted. The loader calls `dllLoaded` on whichever
// thread loads a DLL, so every access takes `lock`.
struct Watched {
    win::CriticalSection lock;
    std::vector<RelocatedDll> dlls;
    // Set once the notification is registered, so later folders only add to the list.
    bool registered = false;
};
Watched& watched() {
    static Watched w;
    return w;
}

// `Length` counts bytes, not characters, and the buffer need not end in a zero. The output has
// room for two bytes per character plus one, enough for double-byte code pages; a failed
// conversion gives an empty string.
std::string narrow(const UNICODE_STRING& s) {
    const int chars = static_cast<int>(s.Length / sizeof(WCHAR));
    std::string out(static_cast<std::size_t>(chars) * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, s.Buffer, chars, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Under the loader's lock: only notes the address.
VOID CALLBACK dllLoaded(ULONG reason, const NotificationData* data, PVOID) {
    // Records without a full name cannot be matched and are skipped.
    if (reason != kDllLoaded || !data || !data->fullName) return;
    const std::string path = narrow(*data->fullName);
    Watched& w = watched();
    // Every entry whose path matches case-insensitively gets the new base, so a DLL loaded again
    // overwrites its earlier address.
    std::lock_guard<win::CriticalSection> hold(w.lock);
    for (RelocatedDll& d : w.dlls)
        if (lstrcmpiA(d.path.c_str(), path.c_str()) == 0) d.loadedAt = reinterpret_cast<std::uintptr_t>(data->base);
}

}  // namespace

// The folder is made absolute so that its DLLs' paths compare equal to the full names the loader
// reports; when that fails or needs more than MAX_PATH, the folder is used as given.
bool relocateDllsOf(const std::string& folder, std::string* error) {
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(folder.c_str(), MAX_PATH, full, nullptr);
    std::string base = n && n < MAX_PATH ? std::string(full) : folder;
    // A trailing backslash is added so that file names can be appended directly.
    if (!base.empty() && base.back() != '\\') base += '\\';
    std::vector<RelocatedDll> found;
    WIN32_FIND_DATAA fd;
    HANDLE search = FindFirstFileA((base + "*.dll").c_str(), &fd);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            RelocatedDll d;
            d.path = base + fd.cFileName;
            PeImage pe;
            std::string ignored;
            // Files that cannot be read as PE images are neither reserved nor watched.
            if (!readPeFile(d.path, &pe, &ignored)) continue;
            d.preferred = pe.imageBase;
            // Taken already (by another image, say): the loader must move it all the same.
            VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(pe.imageBase)), pe.imageSize, MEM_RESERVE,
                         PAGE_NOACCESS);
            found.push_back(d);
        } while (FindNextFileA(search, &fd));
        FindClose(search);
    }
    // No readable DLL in the folder is an error; nothing is added to the list and nothing is
    // registered.
    if (found.empty()) return *error = "no DLL to relocate in " + folder, false;
    Watched& w = watched();
    {
        std::lock_guard<win::CriticalSection> hold(w.lock);
        w.dlls.insert(w.dlls.end(), found.begin(), found.end());
        // Kept sorted by path, case-insensitively, so `relocatedDlls` returns file-name order even
        // across several folders.
        std::sort(w.dlls.begin(), w.dlls.end(),
                  [](const RelocatedDll& a, const RelocatedDll& b) { return lstrcmpiA(a.path.c_str(), b.path.c_str()) < 0; });
        // The notification is registered only once per process; later folders return here, still
        // under the lock.
        if (w.registered) return true;
    }
    // Looked up by name in ntdll, so a system without the export gets the error message below
    // instead of failing to start.
    const auto registerFn = reinterpret_cast<RegisterFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "LdrRegisterDllNotification")));
    PVOID cookie = nullptr;
    // A non-zero status is failure. The cookie is not kept, so the watch lasts for the rest of the
    // process.
    if (!registerFn || registerFn(0, dllLoaded, nullptr, &cookie) != 0)
        return *error = "the loads of DLLs cannot be watched here (LdrRegisterDllNotification)", false;
    std::lock_guard<win::CriticalSection> hold(w.lock);
    w.registered = true;
    return true;
}

// Returns a copy taken under the lock, so the caller can read it while loads keep writing
// `loadedAt`.
std::vector<RelocatedDll> relocatedDlls() {
    Watched& w = watched();
    std::lock_guard<win::CriticalSection> hold(w.lock);
    return w.dlls;
}

}  // namespace sandbox
