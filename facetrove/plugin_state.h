// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar plug-in's process-wide state. It lives in static storage in
// frame.cpp for the life of the module; every other file reaches it through
// the accessors below. The host link is kept by host_calls, to which Load
// hands it. The handlers and operations of each concern are declared in that
// concern's own header.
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

// How the history store tells whoever shows the history (the viewer) of its
// changes without knowing it: the frame sets both at Load. Called on the
// storing thread, outside every lock of the store.
struct HistoryListener {
    // `fileName` was just stored in the contact's folder `folder` (ending
    // with a separator); `serial` was the store's serial when it began to
    // write it (history_store.h).
    void (*fileStored)(host::Contact contact, const char* folder, const char* fileName, unsigned long serial);
    // The contact was deleted: its history files go next.
    void (*contactGoing)(host::Contact contact);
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
    void* windowList;        // "Utils/AllocWindowList": open viewers by contact
    Hooks hooks;
    HWND actionWindow;       // runs popup click actions (notifications.cpp)
    WNDPROC actionWindowClassProcedure;  // the "static" class's own, put back before destroying
    ImageLibraryBindings libraries;
    HistoryListener historyListener;     // the viewer's, wired by the frame
};

PluginState& pluginState();

inline HINSTANCE moduleInstance() { return pluginState().instance; }
inline void* windowList() { return pluginState().windowList; }
inline HWND actionWindow() { return pluginState().actionWindow; }
inline const ImageLibraryBindings& imageLibraries() { return pluginState().libraries; }
inline const HistoryListener& historyListener() { return pluginState().historyListener; }

}  // namespace facetrove
