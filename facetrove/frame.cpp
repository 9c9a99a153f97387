// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The plug-in as the client sees it: the information record, Load, Unload,
// UninstallEx, the DLL entry point and the contact-menu installer. It owns
// the process-wide state (plugin_state.h), hands the host link to
// host_calls, registers each concern's handlers and wires the history store
// to the viewer.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "facetrove/avatar_watch.h"
#include "facetrove/entry_guard.h"
#include "facetrove/file_worker.h"
#include "facetrove/history_store.h"
#include "facetrove/host_calls.h"
#include "facetrove/image_libraries.h"
#include "facetrove/interface_thread.h"
#include "facetrove/lifetime.h"
#include "facetrove/notifications.h"
#include "facetrove/option_pages.h"
#include "facetrove/plugin_state.h"
#include "facetrove/viewer.h"
#include "host/host_names.h"
#include "host/host_records.h"

namespace facetrove {
namespace names = host::names;

namespace {

PluginState g_state;

host::PluginInfo g_info = {
    sizeof(host::PluginInfo),
    "Facetrove",
    0x0100000E,  // 1.0.0.14
    "Autodownload avatars when changed",
    "Facetrove team",
    "",  // e-mail and home page: the project has neither; empty, never null
    "(c) 2026 Facetrove team",
    "",
    0,
    {0, 0, 0},
    0,
};

constexpr char kChangeSound[] = "AvatarChangedSound";
// How long Unload waits for threads still inside the plug-in (protocols'
// acknowledgements, the popup service's clicks), and then for the popup
// service to destroy our popups. The client has already waited for its
// threads before it stops plug-ins; these bound what is left.
constexpr DWORD kThreadsWaitMs = 10000;
constexpr DWORD kPopupsWaitMs = 5000;
// ... for the viewers of other threads to close, and for the file thread to
// finish what it was given (a deleted contact's files on a slow share).
constexpr DWORD kWindowsWaitMs = 2000;
constexpr DWORD kFileThreadWaitMs = 5000;
constexpr int kIconResource = 107;
constexpr std::int32_t kContactMenuPosition = 1000090300;

host::HookHandle hook(const char* event, host::Handler handler) {
    host::HostLink* link = hostLink();
    return link && link->hookEvent ? link->hookEvent(event, handler) : nullptr;
}

void unhook(host::HookHandle& handle) {
    host::HostLink* link = hostLink();
    if (handle && link && link->unhookEvent) link->unhookEvent(handle);
    handle = nullptr;
}

void installContactMenu() {
    host::HostLink* link = hostLink();
    if (link->createService) link->createService(names::kFacetroveContactMenuItem, openViewer);

    host::MenuItem item{};
    item.size = sizeof item;
    item.text = translate("View Avatars History");
    item.flags = 0;
    item.position = kContactMenuPosition;
    item.icon = LoadImageA(g_state.instance, MAKEINTRESOURCEA(kIconResource), IMAGE_ICON, 16, 16, LR_SHARED);
    item.service = names::kFacetroveContactMenuItem;

    // A host that fills neither leaves an empty list.
    int count = 0;
    host::ProtocolDescriptor** protocols = nullptr;
    callService(names::kEnumProtocols, &count, &protocols);
    for (int i = 0; protocols && i < count; ++i) {
        const host::ProtocolDescriptor* p = protocols[i];
        if (!p || !p->name || p->type != host::kProtocolTypeProtocol) continue;
        if (!(protocolServiceCall(p->name, names::kProtoGetCaps, host::kCapsFlags4, 0) & host::kCapsAvatars)) continue;
        item.protocol = p->name;
        callService(names::kAddContactMenuItem, 0, &item);
    }
}

host::Result HOST_CDECL contactMenuInstaller(host::WParam, host::LParam) {
    guarded(0, [] {
        installContactMenu();
        return 0;
    });
    return 0;
}

void createActionWindow() {
    HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, "static", "Facetrove actions", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, g_state.instance, nullptr);
    if (!w) return;
    // Installed after creation: the creation messages (1 among them) go to
    // the class's own procedure and never run a click action.
    g_state.actionWindowClassProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(actionWindowProcedure)));
    g_state.actionWindow = w;
}

void destroyActionWindow() {
    HWND w = g_state.actionWindow;
    g_state.actionWindow = nullptr;
    if (!w) return;
    // The class's procedure back first, so that the destruction messages (2
    // among them) never run a click action.
    if (g_state.actionWindowClassProcedure)
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_state.actionWindowClassProcedure));
    DestroyWindow(w);
    g_state.actionWindowClassProcedure = nullptr;
}

BOOL CALLBACK collectModuleWindow(HWND w, LPARAM l) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    auto* found = reinterpret_cast<std::vector<HWND>*>(l);
    if (process == GetCurrentProcessId() && w != g_state.actionWindow &&
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)) == g_state.instance)
        guarded(0, [&] {
            found->push_back(w);
            return 0;
        });
    return TRUE;
}

// Top-level windows of this module still open (the history viewers, on
// whatever thread opened them) are closed as the user would close them, so
// that none outlives the module; one of this thread that stays is destroyed.
// A window of another thread that does not answer holds Unload up only for
// `milliseconds` in all. False when one is still there.
bool closeModuleWindows(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    std::vector<HWND> found;
    EnumWindows(collectModuleWindow, reinterpret_cast<LPARAM>(&found));
    for (HWND w : found) {
        if (!IsWindow(w)) continue;
        if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) {
            SendMessageA(w, WM_CLOSE, 0, 0);
            if (IsWindow(w)) DestroyWindow(w);
            continue;
        }
        const DWORD spent = GetTickCount() - start;
        DWORD_PTR answer;
        SendMessageTimeoutA(w, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                            spent < milliseconds ? milliseconds - spent : 0, &answer);
    }
    return std::none_of(found.begin(), found.end(), [](HWND w) { return IsWindow(w) != 0; });
}

// Deletes `file` from `folder` (whose text ends with a separator). A path
// that does not fit the buffer is not cut into another file's name: that
// file is passed over.
bool deleteFromFolder(const char* folder, const char* file) {
    char path[260];
    const std::size_t f = std::strlen(folder), n = std::strlen(file);
    if (f + n >= sizeof path) return false;
    std::memcpy(path, folder, f);
    std::memcpy(path + f, file, n + 1);
    return DeleteFileA(path) != 0;
}

int deleteTextFiles(const char* folder) {
    if (!folder) return 0;
    int deleted = 0;
    for (const char* file : {"Facetrove_readme.txt", "Facetrove_changelog.txt", "langpack_Facetrove.txt"})
        if (deleteFromFolder(folder, file)) deleted = 1;
    return deleted;
}

void start(host::HostLink* link) {
    setHostLink(link);
    setInterfaceThread(GetCurrentThreadId());
    restartFileThreads();
    PluginState& s = pluginState();
    s.historyListener = HistoryListener{newHistoryFile, closeViewer};
    PluginOptions loaded{};
    loadOptions(loaded);
    setOptions(loaded);
    s.windowList = reinterpret_cast<void*>(callService(names::kAllocWindowList, 0, 0));
    // The action window and the libraries (no host calls) are in place
    // before the first hook: from then on events may come from any thread,
    // and an arrival on a protocol's thread must find both as they stay.
    createActionWindow();
    bindImageLibraries();
    beginRunning();
    s.hooks.optionsInitialise = hook(names::kEventOptionsInitialise, addOptionPages);
    s.hooks.protoAck = hook(names::kEventProtoAck, acknowledgementHandler);
    s.hooks.contactDeleted = hook(names::kEventContactDeleted, contactCleanup);
    s.hooks.settingChanged = hook(names::kEventSettingChanged, statusWatcher);
    s.hooks.modulesLoaded = hook(names::kEventModulesLoaded, contactMenuInstaller);

    host::SoundDescription sound{sizeof(host::SoundDescription), kChangeSound, "Avatars: Change Notify", ""};
    callService(names::kAddSound, 0, &sound);

    // The viewer's geometry lasts only until the next start.
    for (const char* key : {"History_height", "History_width", "History_x", "History_y"})
        deleteSetting(0, kModule, key);
}

// Protocols and the popup service may still be inside the plug-in on their
// own threads when the client stops it: nothing new starts, the hooks go,
// and what is in flight ends before the windows, the popups and the
// libraries that it may still use are taken away.
void stop() {
    PluginState& s = pluginState();
    beginStopping();
    unhook(s.hooks.optionsInitialise);
    unhook(s.hooks.protoAck);
    unhook(s.hooks.contactDeleted);
    unhook(s.hooks.settingChanged);
    unhook(s.hooks.modulesLoaded);
    const bool threadsDone = waitHandlingSentMessages(kThreadsWaitMs, noOtherThreadInside, ownPopupsOfThisThread);
    dropQueuedWork();
    const bool popupsGone = closeOpenPopups(kPopupsWaitMs);
    // The popups' last messages may still be inside their procedure.
    const bool procedureLeft =
        !threadsDone || waitHandlingSentMessages(kPopupsWaitMs, noOtherThreadInside, ownPopupsOfThisThread);
    const bool windowsClosed = closeModuleWindows(kWindowsWaitMs);
    destroyActionWindow();
    const bool fileThreadDone = stopFileThreads(kFileThreadWaitMs);
    if (threadsDone && popupsGone && procedureLeft && windowsClosed && fileThreadDone) {
        freeImageLibraries();
    } else {
        // A thread is still inside (a library, a share or a host call that
        // does not return), or the popup service keeps a popup of ours: the
        // module and its libraries stay loaded, so that they return into
        // code that is still there and, finding the plug-in stopped, do
        // nothing more.
        abandonThreadsInside();
        keepModuleLoaded();
    }
    // The contact-menu service stays: the host removes a plug-in's services
    // itself, and gives it no entry point to do so.
}

void uninstall(const host::UninstallRequest* request) {
    if (!request) return;
    deleteTextFiles(request->folder);
    if (request->second == 1 && request->first == 1 && request->callService) {
        request->callService(names::kUninstallerRemoveDbModule, reinterpret_cast<host::WParam>(kModule), 0);
        request->callService(names::kUninstallerRemoveDbModule, reinterpret_cast<host::WParam>(kHistoryModule), 0);
        request->callService(names::kUninstallerRemoveSkinSound, reinterpret_cast<host::WParam>(kChangeSound), 0);
    }
}

}  // namespace

PluginState& pluginState() { return g_state; }

}  // namespace facetrove

using namespace facetrove;

extern "C" {

__declspec(dllexport) host::PluginInfo* MirandaPluginInfo(DWORD) { return &g_info; }

__declspec(dllexport) int Load(host::HostLink* link) {
    guarded(0, [link] {
        start(link);
        return 0;
    });
    return 0;
}

// Beyond unhooking and freeing the libraries, nothing of the module stays
// reachable after the host frees it: work in flight on other threads ends
// first, open popups are closed and gone, open viewers are closed and the
// action window goes (its class procedure put back first).
__declspec(dllexport) int Unload() {
    guarded(0, [] {
        stop();
        return 0;
    });
    return 0;
}

// Called by the uninstaller plug-in, with or without Load having run; uses
// nothing of the process-wide state.
__declspec(dllexport) int UninstallEx(const host::UninstallRequest* request) {
    guarded(0, [request] {
        uninstall(request);
        return 0;
    });
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    pluginState().instance = instance;
    return TRUE;
}

}  // extern "C"
