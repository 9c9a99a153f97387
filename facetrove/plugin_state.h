// The avatar plug-in's process-wide state and the handlers that the frame
// registers. The state lives in static storage in frame.cpp for the life of
// the module; every other file reaches it through the accessors below.
#pragma once

#include <windows.h>

#include "facetrove/image_library_api.h"
#include "facetrove/options.h"
#include "host/host_api.h"

namespace facetrove {

// The optional image libraries, bound once at load (image_libraries.cpp) and
// freed at unload. At most one of the two libraries is loaded.
struct ImageLibraryBindings {
    HMODULE pictoforge;  // "Pictoforge.dll"
    SaveFileFn saveFile;
    File2ButtonFn file2Button;
    HMODULE png2dib;  // "png2dib.dll", tried only when Pictoforge is absent
    Mempng2dibFn mempng2dib;
};

struct Hooks {
    host::HookHandle optionsInitialise;
    host::HookHandle protoAck;
    host::HookHandle contactDeleted;
    host::HookHandle settingChanged;
    host::HookHandle modulesLoaded;
};

struct PluginState {
    HINSTANCE instance;      // set by the DLL entry point
    host::HostLink* link;    // kept by Load
    void* windowList;        // "Utils/AllocWindowList": open viewers by contact
    Hooks hooks;
    HWND actionWindow;       // runs popup click actions (notifications.cpp)
    WNDPROC actionWindowClassProcedure;  // the "static" class's own, put back before destroying
    ImageLibraryBindings libraries;
    PluginOptions options;
};

PluginState& pluginState();

inline host::HostLink* hostLink() { return pluginState().link; }
inline HINSTANCE moduleInstance() { return pluginState().instance; }
inline void* windowList() { return pluginState().windowList; }
inline HWND actionWindow() { return pluginState().actionWindow; }
inline PluginOptions& options() { return pluginState().options; }
inline const ImageLibraryBindings& imageLibraries() { return pluginState().libraries; }

// Handlers that the frame registers, one file each. Every one returns 0.

// option_pages.cpp: "Opt/Initialise".
host::Result HOST_CDECL addOptionPages(host::WParam optionsDialog, host::LParam);
// avatar_watch.cpp: "Proto/Ack" and "DB/Contact/SettingChanged".
host::Result HOST_CDECL acknowledgementHandler(host::WParam, host::LParam ack);
host::Result HOST_CDECL statusWatcher(host::WParam contact, host::LParam settingWrite);
// history_store.cpp: "DB/Contact/Deleted".
host::Result HOST_CDECL contactCleanup(host::WParam contact, host::LParam);
// viewer.cpp: the service "Facetrove/ContactMenuItem" and click action 1.
host::Result HOST_CDECL openViewer(host::WParam contact, host::LParam);

// Operations that one concern offers the others.

// history_store.cpp: an avatar file that a protocol reports as fetched.
void arrivalStep(host::Contact contact, const char* path);

// notifications.cpp.
void notificationDecision(host::Contact contact, host::Result requestResult);
void playChangeSound();
void showAvatarPopup(host::Contact contact, bool changed);
LRESULT CALLBACK popupWindowProcedure(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK actionWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// At Unload: asks every popup of ours that is still open to close.
void closeOpenPopups();

// The click actions: the message numbers that the popup sends to the action
// window, and the values of "Left_Click" / "Right_Click".
enum ClickAction : unsigned { kActionClosePopup = 0, kActionViewHistory = 1, kActionOpenMessage = 2, kActionShowDetails = 3 };

}  // namespace facetrove
