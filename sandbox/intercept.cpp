// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/intercept.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "sandbox/host.h"

namespace sandbox {
namespace {

// A null pointer becomes nullopt, so the records tell an absent string from an empty one. Pointers
// are recorded as plain integers.
Text text(const char* s) { return s ? Text(s) : std::nullopt; }
std::uint64_t handle(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The lock covers both the record and the take from the answer queue. An empty queue answers IDOK.
int WINAPI fakeMessageBoxA(HWND owner, LPCSTR body, LPCSTR caption, UINT style) {
    HostLock lock(hostMutex());
    Host::get().records().messageBoxes.push_back({handle(owner), text(body), text(caption), style});
    auto& q = answers().messageBox;
    if (q.empty()) return IDOK;
    const int r = q.front();
    q.pop_front();
    return r;
}

BOOL WINAPI fakeGetOpenFileNameA(LPOPENFILENAMEA ofn) {
    // The caller's structure is copied before the lock is taken; only the record and the answer
    // need it.
    OpenFileCall c;
    c.structSize = ofn->lStructSize;
    c.owner = handle(ofn->hwndOwner);
    c.instance = handle(ofn->hInstance);
    c.filterNull = ofn->lpstrFilter == nullptr;
    // The filter is a list of zero-terminated strings that ends with an empty string. Each step
    // skips a string and its zero, so "Text\0*.txt\0\0" gives two entries.
    for (const char* f = ofn->lpstrFilter; f && *f; f += std::strlen(f) + 1) c.filter.push_back(f);
    c.customFilter = text(ofn->lpstrCustomFilter);
    c.filterIndex = ofn->nFilterIndex;
    c.fileBufferSize = ofn->nMaxFile;
    // All nMaxFile bytes are copied, including any that follow the first zero.
    if (ofn->lpstrFile) c.fileBuffer.assign(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile);
    c.fileTitle = text(ofn->lpstrFileTitle);
    c.initialDir = text(ofn->lpstrInitialDir);
    c.title = text(ofn->lpstrTitle);
    c.defaultExt = text(ofn->lpstrDefExt);
    c.flags = ofn->Flags;
    c.hook = reinterpret_cast<std::uintptr_t>(ofn->lpfnHook);
    c.templateName = handle(ofn->lpTemplateName);
    HostLock lock(hostMutex());
    Host::get().records().openFileDialogs.push_back(std::move(c));

    auto& q = answers().openFile;
    if (q.empty()) return FALSE;
    const auto a = q.front();
    q.pop_front();
    if (!a) return FALSE;
    // The real dialog fails when the path does not fit the caller's buffer.
    if (!ofn->lpstrFile || a->size() + 1 > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, a->c_str(), a->size() + 1);
    const auto slash = a->find_last_of('\\');
    // The offset points just past the last backslash. The extension index is set only when the
    // last dot lies in the file name. For example, "C:\x\h.dat" gives offset 5 and extension 7,
    // while "C:\a.b\hist" gives offset 7 and extension 0.
    ofn->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    const auto dot = a->find_last_of('.');
    ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < ofn->nFileOffset ? 0 : dot + 1);
    return TRUE;
}

// A fake item list: an empty ITEMIDLIST (the desktop, harmless for any real
// shell call) followed by our marker and the answer's path.
struct FakeItem {
    // This zero is what makes the list read as empty.
    USHORT terminator;
    char marker[8];
    BOOL hasPath;
    char path[MAX_PATH];
};
// All 8 bytes, including the terminating zero, are compared.
constexpr char kMarker[8] = "SANDBOX";

PIDLIST_ABSOLUTE WINAPI fakeSHBrowseForFolderA(LPBROWSEINFOA bi) {
    HostLock lock(hostMutex());
    Host::get().records().folderBrowses.push_back(
        {handle(bi->hwndOwner), handle(bi->pidlRoot), text(bi->lpszTitle), bi->ulFlags,
         reinterpret_cast<std::uintptr_t>(bi->lpfn)});
    auto& q = answers().folder;
    if (q.empty()) return nullptr;
    const auto a = q.front();
    q.pop_front();
    if (!a) return nullptr;
    // The item is allocated with CoTaskMemAlloc, as the real call's list is. The memset zeroes the
    // terminator and any bytes not written below.
    auto* item = static_cast<FakeItem*>(CoTaskMemAlloc(sizeof(FakeItem)));
    std::memset(item, 0, sizeof *item);
    std::memcpy(item->marker, kMarker, sizeof kMarker);
    item->hasPath = !a->empty();
    // lstrcpynA copies at most MAX_PATH - 1 characters and always ends them with a zero.
    lstrcpynA(item->path, a->c_str(), MAX_PATH);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(item);
}

BOOL WINAPI fakeSHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path) {
    auto* item = reinterpret_cast<const FakeItem*>(pidl);
    // Only an item that carries the marker and a path yields a path. A null item, an item without
    // the marker, or one made from an empty answer clears the output and fails.
    if (!item || std::memcmp(item->marker, kMarker, sizeof kMarker) != 0 || !item->hasPath) {
        if (path) *path = 0;
        return FALSE;
    }
    lstrcpynA(path, item->path, MAX_PATH);
    return TRUE;
}

HINSTANCE WINAPI fakeShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir, INT show) {
    HostLock lock(hostMutex());
    Host::get().records().shellExecutes.push_back(
        {handle(owner), text(verb), text(file), text(params), text(dir), show});
    // The configured result is returned as a handle, 42 by default.
    return reinterpret_cast<HINSTANCE>(answers().shellExecuteResult);
}

void WINAPI fakeGetLocalTime(LPSYSTEMTIME st) {
    // The clock is copied under the lock and the lock is released before the real call or the
    // filling of st.
    std::optional<LocalTime> clock;
    {
        HostLock lock(hostMutex());
        clock = answers().clock;
    }
    if (!clock) {
        GetLocalTime(st);
        return;
    }
    std::memset(st, 0, sizeof *st);
    st->wYear = static_cast<WORD>(clock->year);
    st->wMonth = static_cast<WORD>(clock->month);
    st->wDay = static_cast<WORD>(clock->day);
    st->wHour = static_cast<WORD>(clock->hour);
    st->wMinute = static_cast<WORD>(clock->minute);
    st->wSecond = static_cast<WORD>(clock->second);
    st->wMilliseconds = static_cast<WORD>(clock->milliseconds);
    // Day of the week from the date, as the real call gives it.
    SYSTEMTIME copy = *st;
    FILETIME ft;
    // A round trip through FILETIME fills in the day of the week. If either conversion fails, for
    // an impossible date, wDayOfWeek stays 0 from the memset.
    if (SystemTimeToFileTime(&copy, &ft) && FileTimeToSystemTime(&ft, &copy)) st->wDayOfWeek = copy.wDayOfWeek;
}

struct Intercept {
    std::string dll, function;
    void* replacement;
};

std::vector<Intercept>& intercepts() {
    // Each unsuffixed name and its "A" form map to the same double.
    static std::vector<Intercept> list = {
        {"user32.dll", "MessageBoxA", reinterpret_cast<void*>(fakeMessageBoxA)},
        {"comdlg32.dll", "GetOpenFileNameA", reinterpret_cast<void*>(fakeGetOpenFileNameA)},
        {"shell32.dll", "SHBrowseForFolderA", reinterpret_cast<void*>(fakeSHBrowseForFolderA)},
        {"shell32.dll", "SHBrowseForFolder", reinterpret_cast<void*>(fakeSHBrowseForFolderA)},
        {"shell32.dll", "SHGetPathFromIDListA", reinterpret_cast<void*>(fakeSHGetPathFromIDListA)},
        {"shell32.dll", "SHGetPathFromIDList", reinterpret_cast<void*>(fakeSHGetPathFromIDListA)},
        {"shell32.dll", "ShellExecuteA", reinterpret_cast<void*>(fakeShellExecuteA)},
        {"kernel32.dll", "GetLocalTime", reinterpret_cast<void*>(fakeGetLocalTime)},
    };
    return list;
}

}  // namespace

Answers& answers() {
    static Answers a;
    // The lambda given with the part restores every field to its default: empty queues, the real
    // clock and a result of 42.
    static const HostPart part("answers", [] { a = Answers(); });
    return a;
}

// Follows the DOS header to the NT headers to the import directory. A module with no import
// directory patches nothing. The descriptors end at the first one with a zero Name.
int patchImport(void* module, const std::string& dll, const std::string& function, void* replacement) {
    auto* base = static_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return 0;
    int patched = 0;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        // Import tables spell DLL names in either case.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll.c_str()) != 0) continue;
        auto* addrs = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        FARPROC real = nullptr;
        // The real address is used only when the module has no name table; then a slot matches by
        // its bound address. If the DLL is not loaded, no slot matches in that case.
        if (HMODULE target = GetModuleHandleA(dll.c_str())) real = GetProcAddress(target, function.c_str());
        auto* names = imp->OriginalFirstThunk ? reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk)
                                              : nullptr;
        // The slots end at the zero entry of the address table. Imports by ordinal have no name to
        // compare, so they are skipped.
        for (std::size_t i = 0; addrs[i].u1.Function; ++i) {
            bool match;
            if (names) {
                if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
                match = function == reinterpret_cast<const char*>(byName->Name);
            } else {
                match = real && addrs[i].u1.Function == reinterpret_cast<ULONG_PTR>(real);
            }
            if (!match) continue;
            DWORD old;
            // Protection is made writable for this one pointer only and then restored to its old
            // value.
            VirtualProtect(&addrs[i].u1.Function, sizeof(ULONG_PTR), PAGE_READWRITE, &old);
            addrs[i].u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&addrs[i].u1.Function, sizeof(ULONG_PTR), old, &old);
            ++patched;
        }
    }
    return patched;
}

void addIntercept(const std::string& dll, const std::string& function, void* replacement) {
    // The DLL is compared without regard to case and the function name exactly. A match replaces
    // the existing entry, so no pair is listed twice.
    for (auto& i : intercepts())
        if (lstrcmpiA(i.dll.c_str(), dll.c_str()) == 0 && i.function == function) {
            i.replacement = replacement;
            return;
        }
    intercepts().push_back({dll, function, replacement});
}

void patchImports(void* module) {
    answers();  // registers the reset of the answers with the host
    // The counts are ignored; a function the module does not import simply patches zero slots.
    for (const auto& i : intercepts()) patchImport(module, i.dll, i.function, i.replacement);
}

}  // namespace sandbox
