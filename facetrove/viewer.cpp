// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The per-contact avatar history viewer window (dialog 105): the contact's
// history files newest first, a preview of the selected picture that opens
// the file when clicked, and "Delete". One viewer per contact, registered in
// the plug-in's window list; the list lines are the only thing it keeps
// besides the preview bitmap, and every file is found again from its line.
#include "facetrove/viewer.h"

#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/scoped_win.h"
#include "facetrove/contact_folder.h"
#include "facetrove/entry_guard.h"
#include "facetrove/file_reading.h"
#include "facetrove/history_names.h"
#include "facetrove/history_store.h"
#include "facetrove/host_calls.h"
#include "facetrove/interface_thread.h"
#include "facetrove/option_pages.h"
#include "facetrove/plugin_state.h"
#include "facetrove/resource.h"
#include "host/host_names.h"
#include "host/host_records.h"

namespace facetrove {
namespace names = host::names;
namespace {

constexpr char kPositionPrefix[] = "History_";
constexpr host::WParam kRestoreFlags = 2;
constexpr std::size_t kInfoHeaderSize = 40;  // what mempng2dib puts before the bits

// The list box's own procedure, behind the Delete-key filter. Every list box
// of the class has the same one, so one value serves all viewers.
WNDPROC g_listProcedure = nullptr;

// Beside its lines, a viewer knows which files its lines stand for (names
// in lower case, as the file system compares them): the news of a stored
// file may come after the folder scan has already listed that file, and two
// files of one time stamp (".bmp" and ".png") are two lines of one text.
struct ViewerFiles {
    std::set<std::string> names;
    // The files the user deleted here, with the history serial of then.
    std::map<std::string, unsigned long> deletedAt;
};

std::string fileKey(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

ViewerFiles* filesOf(HWND viewer) { return reinterpret_cast<ViewerFiles*>(GetWindowLongPtrA(viewer, DWLP_USER)); }

host::Contact viewerContact(HWND viewer) {
    return static_cast<host::Contact>(GetWindowLongPtrA(viewer, GWLP_USERDATA));
}

HWND listOf(HWND viewer) { return GetDlgItem(viewer, IDC_FT_VIEWER_LIST); }

void enableDelete(HWND viewer, bool on) { EnableWindow(GetDlgItem(viewer, IDC_FT_VIEWER_DELETE), on ? TRUE : FALSE); }

bool lineText(HWND list, int index, std::string* text) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) return false;
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    if (SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&line[0])) == LB_ERR)
        return false;
    line.resize(std::strlen(line.c_str()));
    *text = std::move(line);
    return true;
}

bool selectedLine(HWND viewer, int* index, std::string* text) {
    HWND list = listOf(viewer);
    const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) return false;
    *index = static_cast<int>(selected);
    return lineText(list, *index, text);
}

// The first file of the entry, with the history's extensions in their
// order, that exists in the contact's folder: its full path and its
// extension. False when none does, when the contact has no folder, or when
// the path would not fit a path buffer.
bool findPictureFile(host::Contact contact, const std::string& entry, std::string* path, const char** extension) {
    char folder[MAX_PATH];
    if (!contactFolder(contact, folder, sizeof folder)) return false;
    for (const char* ext : kHistoryExtensions) {
        std::string candidate = std::string(folder) + fileNameOfEntry(entry, ext);
        if (candidate.size() > kMaxPathLength || !fileExists(candidate.c_str())) continue;
        *path = std::move(candidate);
        if (extension) *extension = ext;
        return true;
    }
    return false;
}

// The preview button shows `bitmap` (null: nothing); the bitmap it held is
// released.
void setPreview(HWND viewer, HBITMAP bitmap) {
    const auto old = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageA(viewer, IDC_FT_VIEWER_PREVIEW, BM_SETIMAGE,
                                                                   IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (old && old != bitmap) DeleteObject(old);
}

// Whether the decoded block holds the pixels its header promises, so that
// making the bitmap never reads past it.
bool blockHoldsBits(const BITMAPINFOHEADER& header, SIZE_T blockSize) {
    if (header.biSize < kInfoHeaderSize || header.biWidth <= 0 || header.biHeight == 0 || header.biPlanes != 1 ||
        header.biCompression != BI_RGB)
        return false;
    switch (header.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    const unsigned long long stride = (static_cast<unsigned long long>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    const long long height = header.biHeight < 0 ? -static_cast<long long>(header.biHeight) : header.biHeight;
    unsigned long long needed = stride * static_cast<unsigned long long>(height);
    if (header.biBitCount <= 8) {
        const unsigned long long colours = header.biClrUsed ? header.biClrUsed : 1ull << header.biBitCount;
        if (colours * sizeof(RGBQUAD) > needed) needed = colours * sizeof(RGBQUAD);
    }
    return blockSize >= kInfoHeaderSize && blockSize - kInfoHeaderSize >= needed;
}

// The PNG decoder's path: null when the file cannot be read (the preview
// then stays as it was: `unreadable` is set) or cannot be decoded.
HBITMAP decodePng(const char* path, bool* unreadable) {
    std::unique_ptr<unsigned char[]> bytes;
    DWORD length = 0;
    if (!readWholeFile(path, &bytes, &length)) {
        *unreadable = true;
        return nullptr;
    }
    void* result = nullptr;
    imageLibraries().mempng2dib(bytes.get(), length, &result);
    bytes.reset();
    if (!result) return nullptr;
    const win::ScopedGlobal block(static_cast<HGLOBAL>(result));
    const auto* header = static_cast<const BITMAPINFOHEADER*>(result);
    if (!blockHoldsBits(*header, GlobalSize(block.get()))) return nullptr;
    const win::ScopedGetDC screen(nullptr);
    return CreateDIBitmap(screen.get(), header, CBM_INIT, static_cast<const unsigned char*>(result) + kInfoHeaderSize,
                          static_cast<const BITMAPINFO*>(result), DIB_RGB_COLORS);
}

void loadPreview(HWND viewer, const char* path) {
    const ImageLibraryBindings& libraries = imageLibraries();
    if (libraries.pictoforge && libraries.file2Button) {
        // The library puts its own bitmap on the button. The one showing is
        // taken off and released first, so that no bitmap is left behind
        // whoever made it, and none is released twice.
        setPreview(viewer, nullptr);
        libraries.file2Button(viewer, IDC_FT_VIEWER_PREVIEW, path);
        return;
    }
    if (libraries.png2dib && libraries.mempng2dib && isPngFileName(path)) {
        bool unreadable = false;
        HBITMAP bitmap = decodePng(path, &unreadable);
        // Bytes that do not decode leave the button empty, as a picture
        // the host cannot load does: never the previous line's picture.
        if (!unreadable) setPreview(viewer, bitmap);
        return;
    }
    setPreview(viewer, reinterpret_cast<HBITMAP>(callService(names::kLoadBitmap, 0, path)));
}

// Shows the picture of the selected line on the preview button and enables
// "Delete"; without a selection disables "Delete".
void showPreview(HWND viewer) {
    enableDelete(viewer, true);
    int index;
    std::string entry, path;
    if (!selectedLine(viewer, &index, &entry)) {
        enableDelete(viewer, false);
        return;
    }
    if (findPictureFile(viewerContact(viewer), entry, &path, nullptr)) loadPreview(viewer, path.c_str());
}

void openPicture(HWND viewer) {
    int index;
    std::string entry, path;
    if (!selectedLine(viewer, &index, &entry)) return;
    if (findPictureFile(viewerContact(viewer), entry, &path, nullptr))
        ShellExecuteA(viewer, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Where the line of `entry` that was selected at `position` stands now: a
// stored picture's line may have come in above it while the host was being
// called. The list box moves its selection with the lines, so the selection
// is that line while it still reads the same.
int lineNow(HWND viewer, int position, const std::string& entry) {
    int selected;
    std::string text;
    if (selectedLine(viewer, &selected, &text) && text == entry) return selected;
    std::string atOld;
    if (lineText(listOf(viewer), position, &atOld) && atOld == entry) return position;
    const LRESULT found = SendMessageA(listOf(viewer), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(entry.c_str()));
    return found == LB_ERR ? -1 : static_cast<int>(found);
}

void deleteEntry(HWND viewer) {
    int position;
    std::string entry;
    if (!selectedLine(viewer, &position, &entry)) return;
    const host::Contact contact = viewerContact(viewer);
    std::string path;
    const char* extension = nullptr;
    if (findPictureFile(contact, entry, &path, &extension)) {
        if (!DeleteFileA(path.c_str())) {
            MessageBoxA(nullptr, translate("The file can't be removed"), "Facetrove", MB_OK | MB_ICONERROR);
            return;
        }
        const std::string indexEntry = fileNameOfEntry(entry, extension);
        deleteSetting(contact, kHistoryModule, indexEntry.c_str());
        if (ViewerFiles* files = filesOf(viewer)) {
            files->names.erase(fileKey(indexEntry));
            files->deletedAt[fileKey(indexEntry)] = historySerial();
        }
    }
    position = lineNow(viewer, position, entry);
    if (position < 0) return;
    HWND list = listOf(viewer);
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(position), 0);
    setPreview(viewer, nullptr);
    enableDelete(viewer, false);
    if (position == static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0))) --position;
    if (position >= 0 && SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(position), 0) != LB_ERR)
        showPreview(viewer);
}

// The list box's procedure: the Delete key does what the "Delete" button does.
LRESULT CALLBACK deleteKeyFilter(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == VK_DELETE)
        guarded(0, [&] {
            deleteEntry(GetParent(list));
            return 0;
        });
    return CallWindowProcA(g_listProcedure, list, message, wParam, lParam);
}

// The line goes above every line that is older. One arrival after another,
// each name is the newest and that is the top; arrivals that protocols
// report at once on several threads may tell the viewer in another order
// than their names, and the list stays newest first all the same.
void addNewHistoryFile(HWND viewer, const StoredNews* news) {
    if (!news) return;
    const std::string entry = entryFromFileName(news->name.c_str());
    if (entry.empty()) return;
    // A file of a history folder that is no longer the option's is not
    // listed (the viewer shows the folder of the moment).
    char folder[MAX_PATH];
    if (!contactFolder(viewerContact(viewer), folder, sizeof folder) || lstrcmpiA(folder, news->folder.c_str()) != 0)
        return;
    const std::string key = fileKey(news->name);
    if (ViewerFiles* files = filesOf(viewer)) {
        // The user may have deleted the file before its news came: no line
        // for a file that is gone.
        auto deleted = files->deletedAt.find(key);
        if (deleted != files->deletedAt.end() && deleted->second >= news->serial) return;
        // A file that the opening scan already listed is not listed twice.
        if (!files->names.insert(key).second) return;
    }
    HWND list = listOf(viewer);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    const std::size_t place = placeOfNewEntry(entry, count > 0 ? static_cast<std::size_t>(count) : 0,
                                              [list](std::size_t i, std::string* line) {
                                                  return lineText(list, static_cast<int>(i), line);
                                              });
    SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(place), reinterpret_cast<LPARAM>(entry.c_str()));
    if (SendMessageA(list, LB_GETCOUNT, 0, 0) == 1 && SendMessageA(list, LB_SETCURSEL, 0, 0) != LB_ERR)
        showPreview(viewer);
}

// The entries of the contact folder's files, newest first; the files' names
// go into `names`.
std::vector<std::string> historyEntries(host::Contact contact, std::set<std::string>* names) {
    std::vector<std::string> entries;
    char folder[MAX_PATH];
    if (!contactFolder(contact, folder, sizeof folder)) return entries;
    const std::string search = std::string(folder) + "*.*";
    if (search.size() > kMaxPathLength) return entries;
    WIN32_FIND_DATAA found;
    const win::AutoFindClose files(FindFirstFileA(search.c_str(), &found));
    if (!files) return entries;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // A name of four characters or fewer leaves nothing to show or to
        // find the file by.
        std::string entry = entryFromFileName(found.cFileName);
        if (entry.empty()) continue;
        entries.push_back(std::move(entry));
        names->insert(fileKey(found.cFileName));
    } while (FindNextFileA(files.get(), &found));
    // Entries that rank alike (no time stamp) are listed in the reverse of
    // the search order: the last one found on top.
    std::reverse(entries.begin(), entries.end());
    sortNewestFirst(&entries);
    return entries;
}

host::WindowPosition positionRecord(HWND viewer) {
    return host::WindowPosition{viewer, 0, kModule, kPositionPrefix};
}

void initViewer(HWND viewer, host::Contact contact) {
    translateDialog(viewer);
    SetWindowLongPtrA(viewer, GWLP_USERDATA, static_cast<LONG_PTR>(contact));
    SetWindowLongPtrA(viewer, DWLP_USER, reinterpret_cast<LONG_PTR>(new ViewerFiles));
    auto* icon = static_cast<HICON>(LoadImageA(moduleInstance(), MAKEINTRESOURCEA(IDI_FT_AVATAR), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_SHARED));
    SendMessageA(viewer, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));

    char title[1024];
    const char* name = textResult(callService(names::kGetContactDisplayName, contact, 0));
    std::snprintf(title, sizeof title, "%s: %s", translate("Avatars History"), name ? name : "");
    SetWindowTextA(viewer, title);

    enableDelete(viewer, false);
    HWND list = listOf(viewer);
    SetFocus(list);
    g_listProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(deleteKeyFilter)));

    host::WindowPosition position = positionRecord(viewer);
    callService(names::kRestoreWindowPos, kRestoreFlags, &position);
    ShowWindow(viewer, SW_SHOWNORMAL);
}

void viewerCommand(HWND viewer, int control, int code) {
    switch (control) {
    case IDOK:
    case IDCANCEL:
    case IDC_FT_VIEWER_OK:
        SendMessageA(viewer, WM_CLOSE, 0, 0);
        break;
    case IDC_FT_VIEWER_LIST:
        // Only a selection change: a double click does nothing.
        if (code == LBN_SELCHANGE) showPreview(viewer);
        break;
    case IDC_FT_VIEWER_PREVIEW:
        openPicture(viewer);
        break;
    case IDC_FT_VIEWER_DELETE:
        deleteEntry(viewer);
        break;
    }
}

INT_PTR handleViewerMessage(HWND viewer, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        initViewer(viewer, static_cast<host::Contact>(lParam));
        return FALSE;  // the focus is set
    case WM_COMMAND:
        viewerCommand(viewer, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case kViewerNewHistoryFile:
        addNewHistoryFile(viewer, reinterpret_cast<const StoredNews*>(lParam));
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(viewer);
        callService(names::kRemoveFromWindowList, windowList(), viewer);
        return TRUE;
    case WM_DESTROY: {
        host::WindowPosition position = positionRecord(viewer);
        callService(names::kSaveWindowPos, 0, &position);
        setPreview(viewer, nullptr);
        return TRUE;
    }
    case WM_NCDESTROY:
        delete filesOf(viewer);
        SetWindowLongPtrA(viewer, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK viewerProcedure(HWND viewer, UINT message, WPARAM wParam, LPARAM lParam) {
    return guarded<INT_PTR>(FALSE, [&] { return handleViewerMessage(viewer, message, wParam, lParam); });
}

}  // namespace

HWND viewerOf(host::Contact contact) {
    const host::Result found = callService(names::kFindWindowInList, windowList(), contact);
    if (found == 0 || found == host::kServiceNotFound) return nullptr;
    return reinterpret_cast<HWND>(found);
}

void newHistoryFile(host::Contact contact, const char* folder, const char* fileName, unsigned long serial) {
    // On the interface thread, with a copy of the news: the viewer is looked
    // up there, when the news is handled, so that one opened meanwhile (its
    // scan may have missed the file) hears of it too.
    runOnInterfaceThread([contact, news = StoredNews{folder, fileName, serial}] {
        if (HWND viewer = viewerOf(contact))
            SendMessageA(viewer, kViewerNewHistoryFile, 0, reinterpret_cast<LPARAM>(&news));
    });
}

void closeViewer(host::Contact contact) {
    HWND viewer = viewerOf(contact);
    if (!viewer) return;
    // Closed at once on its own thread; another thread (a protocol's)
    // never waits for it, and the viewer goes when its thread gets to it.
    if (GetWindowThreadProcessId(viewer, nullptr) == GetCurrentThreadId())
        SendMessageA(viewer, WM_CLOSE, 0, 0);
    else
        PostMessageA(viewer, WM_CLOSE, 0, 0);
}

void openOrRaise(host::Contact contact) {
    // A deleted contact's history is gone (a popup of it may still be clicked).
    if (contactDeleted(contact)) return;
    if (HWND open = viewerOf(contact)) {
        SetForegroundWindow(open);
        SetFocus(open);
        return;
    }
    HWND viewer = CreateDialogParamA(moduleInstance(), MAKEINTRESOURCEA(IDD_FT_HISTORY_VIEWER), nullptr,
                                     viewerProcedure, static_cast<LPARAM>(contact));
    if (!viewer) return;
    // Registered before the folder is read: a picture stored from now on is
    // told to this viewer (and not listed twice if the scan finds it too).
    host::WindowListEntry registration{windowList(), viewer, contact};
    callService(names::kAddToWindowList, 0, &registration);
    // The window is already visible: without redrawing the list on every
    // insertion, filling costs no more than the list traffic itself (a
    // thousand files took over a second otherwise).
    HWND list = listOf(viewer);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    ViewerFiles* files = filesOf(viewer);
    std::set<std::string> scanned;
    for (const std::string& entry : historyEntries(contact, files ? &files->names : &scanned))
        SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry.c_str()));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    if (SendMessageA(listOf(viewer), LB_SETCURSEL, 0, 0) != LB_ERR) showPreview(viewer);
}

host::Result HOST_CDECL openViewer(host::WParam contact, host::LParam) {
    return handlerBody([&] { openOrRaise(static_cast<host::Contact>(contact)); });
}

}  // namespace facetrove
