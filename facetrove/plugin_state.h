// The avatar plug-in's process-wide state. It lives in static storage in
// frame.cpp for the life of the module; every other file reaches it through
// the accessors below. The host link is kept by host_calls, to which Load
// hands it. The handlers and operations of each concern are declared in that
// concern's own header.
#pragma once

#include <windows.h>

#include "facetrove/history_store.h"
#include "facetrove/image_libraries.h"
#include "facetrove/options.h"
#include "host/host_api.h"

namespace facetrove {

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
    HistoryListener historyListener;     // the viewer, as the frame wires it
    PluginOptions options;
};

PluginState& pluginState();

inline HINSTANCE moduleInstance() { return pluginState().instance; }
inline void* windowList() { return pluginState().windowList; }
inline HWND actionWindow() { return pluginState().actionWindow; }
inline PluginOptions& options() { return pluginState().options; }
inline const ImageLibraryBindings& imageLibraries() { return pluginState().libraries; }
inline const HistoryListener& historyListener() { return pluginState().historyListener; }

}  // namespace facetrove
