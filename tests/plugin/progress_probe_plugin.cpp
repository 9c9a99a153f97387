// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A plug-in that uses the shell's progress dialog and COM the right way, or
// with one misuse at a time, for the tests of the sandbox's stand-in.
#include <windows.h>
#include <shlobj.h>
#include <shlguid.h>

#include "host/host_api.h"

namespace {

host::PluginInfo g_info = {sizeof(host::PluginInfo), "Progress probe", 0x01000000, "sandbox probe", "", "", "", "",
                           0, {}, 0};

// Shows the shell's progress dialog the right way (0), or with the one
// misuse that the code in wParam names, for the sandbox to report.
enum ProgressMisuse {
    kLineAfterStop = 1, kReleasedTwice, kLineFour, kPastTotal, kStartedTwice, kNeverReleased,
    kWithoutCom, kCalledAfterRelease, kComLeftInitialised, kExtraUninitialize
};
host::Result HOST_CDECL progressDialog(host::WParam w, host::LParam) {
    const bool com = w != kWithoutCom;
    if (com && FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return -1;
    IProgressDialog* d = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_ProgressDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IProgressDialog,
                                        reinterpret_cast<void**>(&d));
    if (FAILED(hr)) {
        if (com) CoUninitialize();
        return hr;
    }
    d->SetTitle(L"Probe");
    d->SetLine(w == kLineFour ? 4 : 1, L"line", FALSE, nullptr);
    d->SetProgress64(w == kPastTotal ? 11 : 5, 10);
    d->StartProgressDialog(nullptr, nullptr, 0, nullptr);
    if (w == kStartedTwice) d->StartProgressDialog(nullptr, nullptr, 0, nullptr);
    d->HasUserCancelled();
    d->StopProgressDialog();
    if (w == kLineAfterStop) d->SetLine(1, L"late", FALSE, nullptr);
    if (w != kNeverReleased) d->Release();
    if (w == kReleasedTwice) d->Release();
    if (w == kCalledAfterRelease) d->HasUserCancelled();
    if (com && w != kComLeftInitialised) CoUninitialize();
    if (w == kExtraUninitialize) CoUninitialize();
    return hr;
}

}  // namespace

extern "C" {
__declspec(dllexport) host::PluginInfo* MirandaPluginInfo(DWORD) { return &g_info; }
__declspec(dllexport) int Load(host::HostLink* link) {
    link->createService("Probe/ProgressDialog", progressDialog);
    return 0;
}
__declspec(dllexport) int Unload() { return 0; }
}
