// A minimal plug-in for the sandbox's own tests: it registers one service
// per intercepted Windows call, so a test can see what the sandbox records
// and answers when a plug-in makes that call.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include "host/host_api.h"

namespace {

host::HostLink* g_link;
host::PluginInfo g_info = {sizeof(host::PluginInfo), "Probe", 0x01020304, "sandbox probe", "", "", "", "", 0, {}, 0};
char g_path[MAX_PATH];
SYSTEMTIME g_time;

host::Result HOST_CDECL messageBox(host::WParam, host::LParam l) {
    return MessageBoxA(nullptr, reinterpret_cast<const char*>(l), "Probe", MB_ICONERROR);
}

host::Result HOST_CDECL openFile(host::WParam, host::LParam) {
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Data(*.dat)\0*.dat\0\0";
    g_path[0] = 0;
    ofn.lpstrFile = g_path;
    ofn.nMaxFile = 20;
    ofn.lpstrInitialDir = "C:\\Start\\";
    ofn.Flags = OFN_FILEMUSTEXIST;
    return GetOpenFileNameA(&ofn);
}

host::Result HOST_CDECL browse(host::WParam, host::LParam) {
    BROWSEINFOA bi = {};
    bi.lpszTitle = "Pick one";
    bi.ulFlags = 0x41;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&bi);
    if (!item) return 0;
    g_path[0] = 0;
    const BOOL ok = SHGetPathFromIDListA(item, g_path);
    CoTaskMemFree(item);
    return ok ? 1 : 2;
}

host::Result HOST_CDECL shell(host::WParam, host::LParam l) {
    return reinterpret_cast<host::Result>(
        ShellExecuteA(nullptr, "open", reinterpret_cast<const char*>(l), nullptr, nullptr, SW_SHOWNORMAL));
}

host::Result HOST_CDECL clock(host::WParam, host::LParam) {
    GetLocalTime(&g_time);
    return reinterpret_cast<host::Result>(&g_time);
}

host::Result HOST_CDECL lastPath(host::WParam, host::LParam) { return reinterpret_cast<host::Result>(g_path); }

}  // namespace

extern "C" {
__declspec(dllexport) host::PluginInfo* MirandaPluginInfo(DWORD) { return &g_info; }
__declspec(dllexport) int Load(host::HostLink* link) {
    g_link = link;
    link->createService("Probe/MessageBox", messageBox);
    link->createService("Probe/OpenFile", openFile);
    link->createService("Probe/Browse", browse);
    link->createService("Probe/Shell", shell);
    link->createService("Probe/Clock", clock);
    link->createService("Probe/LastPath", lastPath);
    return 0;
}
__declspec(dllexport) int Unload() { return 0; }
}
