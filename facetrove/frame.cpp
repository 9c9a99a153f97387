// The plug-in as the client sees it: the information record, Load, Unload,
// UninstallEx and the DLL entry point.
#include <windows.h>

#include "host/host_api.h"

namespace {

HINSTANCE g_instance;
host::HostLink* g_link;

host::PluginInfo g_info = {
    sizeof(host::PluginInfo),
    "Facetrove",
    0x0100000E,  // 1.0.0.14
    "Autodownload avatars when changed",
    "Facetrove team",
    "facetrove@example.org",
    "(c) 2026 Facetrove team",
    "https://example.org/facetrove",
    0,
    {0, 0, 0},
    0,
};

}  // namespace

extern "C" {

__declspec(dllexport) host::PluginInfo* MirandaPluginInfo(DWORD) { return &g_info; }

__declspec(dllexport) int Load(host::HostLink* link) {
    g_link = link;
    return 0;
}

__declspec(dllexport) int Unload() { return 0; }

__declspec(dllexport) int UninstallEx(void*) { return 0; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    g_instance = instance;
    return TRUE;
}

}  // extern "C"
