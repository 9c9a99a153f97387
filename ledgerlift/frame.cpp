// The plug-in as the client sees it: the information record, Load and Unload.
#include <windows.h>

#include "host/host_api.h"

namespace {

host::HostLink* g_link;

host::PluginInfo g_info;

}  // namespace

extern "C" {

__declspec(dllexport) host::PluginInfo* MirandaPluginInfo(DWORD) {
    g_info = {};
    g_info.size = sizeof(host::PluginInfo);
    g_info.shortName = "Ledgerlift";
    g_info.version = 2;
    g_info.description = "Import plugin to import contacts and history from Mirablis ICQCorp 98";
    return &g_info;
}

__declspec(dllexport) int Load(host::HostLink* link) {
    g_link = link;
    return 0;
}

__declspec(dllexport) int Unload() { return 0; }

}  // extern "C"
