// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A minimal plug-in for the sandbox's own tests: it registers one service
// per intercepted Windows call, so a test can see what the sandbox records
// and answers when a plug-in makes that call.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include "host/host_api.h"
#include "host/host_records.h"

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

// An options page: colour picker 300, check box 301, label 302, edit 303.
HINSTANCE g_instance;
COLORREF g_appliedColour;
int g_applyCount;

INT_PTR CALLBACK pageProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        host::DialogTranslation t = {sizeof t, 0, w, nullptr};
        g_link->callService("LangPack/TranslateDialog", 0, reinterpret_cast<host::LParam>(&t));
        SendDlgItemMessageA(w, 300, 0x1000, 0, 0x123456);
        SetDlgItemTextA(w, 303, "Colour");
        return TRUE;
    }
    case WM_COMMAND:
        SendMessageA(GetParent(w), 0x0468, 0, 0);
        return 0;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lp)->code == static_cast<UINT>(-202)) {
            g_appliedColour = static_cast<COLORREF>(SendDlgItemMessageA(w, 300, 0x1001, 0, 0));
            ++g_applyCount;
        }
        (void)wp;
        return 0;
    }
    return 0;
}

host::Result HOST_CDECL addPages(host::WParam w, host::LParam) {
    host::OptionPage p = {};
    p.size = sizeof p;
    p.title = "Probe";
    p.dialogProcedure = reinterpret_cast<void*>(pageProc);
    p.dialogTemplate = MAKEINTRESOURCEA(200);
    p.instance = g_instance;
    p.group = "Plugins";
    p.flags = 4;
    g_link->callService("Opt/AddPage", w, reinterpret_cast<host::LParam>(&p));
    return 0;
}

host::Result HOST_CDECL applied(host::WParam, host::LParam) {
    return static_cast<host::Result>(g_applyCount) << 24 | g_appliedColour;
}

// What a careless plug-in does, one misdeed per number, so that the host's
// checks can be seen to catch each.
enum Misdeed { kLeakText = 1, kKeepHook, kLeaveWindow, kDestroyService, kLeavePopup, kBlockAcknowledgements };
host::HookHandle g_optionsHook;
bool g_keepHook;

LRESULT CALLBACK leftWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, msg, wp, lp); }

// Never returns: a handler stuck for good, as in a deadlock.
host::Result HOST_CDECL stuck(host::WParam, host::LParam) {
    for (;;) Sleep(INFINITE);
}

host::Result HOST_CDECL misbehave(host::WParam w, host::LParam) {
    switch (w) {
    case kLeakText: {
        host::SettingValue v{};
        host::SettingRequest r{"Probe", "Text", &v};
        return g_link->callService("DB/Contact/GetSetting", 0, reinterpret_cast<host::LParam>(&r));
    }
    case kKeepHook:
        g_keepHook = true;
        return 0;
    case kLeaveWindow: {
        HWND window = CreateWindowExA(0, "STATIC", "Probe window", 0, 0, 0, 10, 10, nullptr, nullptr, g_instance, nullptr);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(leftWindowProc));
        return window != nullptr;
    }
    case kDestroyService:
        return g_link->destroyService(nullptr);
    case kLeavePopup: {
        host::PopupRecord p{};
        lstrcpyA(p.contactName, "Probe");
        lstrcpyA(p.text, "left open");
        p.windowProcedure = reinterpret_cast<void*>(leftWindowProc);
        p.timeout = -1;
        return g_link->callService("PopUp/AddPopUpEx", reinterpret_cast<host::WParam>(&p), 0);
    }
    case kBlockAcknowledgements:
        g_keepHook = true;  // a stuck plug-in unloads nothing
        return g_link->hookEvent("Proto/Ack", stuck) != nullptr;
    }
    return -1;
}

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
    link->createService("Probe/Applied", applied);
    link->createService("Probe/Misbehave", misbehave);
    g_optionsHook = link->hookEvent("Opt/Initialise", addPages);
    g_keepHook = false;
    return 0;
}
__declspec(dllexport) int Unload() {
    if (!g_keepHook) g_link->unhookEvent(g_optionsHook);
    return 0;
}
BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    g_instance = instance;
    return TRUE;
}
}
