// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/uninstaller.h"

#include <windows.h>

#include "host/host_records.h"
#include "sandbox/host.h"

namespace sandbox {
namespace {

int HOST_CDECL recordCall(const char* service, host::WParam w, host::LParam l) {
    // wParam is read as a text only when it is non-null; a null one is kept as no text.
    const auto* text = reinterpret_cast<const char*>(w);
    HostLock lock(hostMutex());
    // Recorded under the host's lock, like the other records. The plug-in always gets 0 back.
    uninstallerCalls().push_back({service ? service : "", text ? Text(text) : std::nullopt, l});
    return 0;
}

using UninstallExFn = int(HOST_CDECL*)(host::UninstallRequest*);

}  // namespace

std::vector<UninstallerServiceCall>& uninstallerCalls() {
    static std::vector<UninstallerServiceCall> calls;
    // The part registers the list to be written out, each call as its service, wParam and lParam.
    static const CallListPart part("uninstaller", calls, [](JsonWriter& out, const UninstallerServiceCall& c) {
        out.field("service", c.service).field("wParam", c.wParamText);
        out.field("lParam", static_cast<std::int64_t>(c.lParam));
    });
    return calls;
}

int runUninstaller(void* module, const UninstallRun& run) {
    // Called first so the list and its part exist before the plug-in's first call.
    uninstallerCalls();
    auto fn = reinterpret_cast<UninstallExFn>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), "UninstallEx")));
    if (!fn) return -1;
    host::UninstallRequest request{};
    request.first = run.first;
    request.second = run.second;
    // The folder is handed as a pointer into run's string, which stays valid for the call.
    request.folder = run.nullFolder ? nullptr : run.folder.c_str();
    request.callService = recordCall;
    return fn(&request);
}

int runUninstaller(const std::string& dllPath, const UninstallRun& run, std::string* error) {
    HMODULE m = LoadLibraryA(dllPath.c_str());
    if (!m) {
        if (error) *error = "cannot load " + dllPath;
        return -1;
    }
    const int r = runUninstaller(m, run);
    // The DLL is freed right after UninstallEx returns, whatever its result.
    FreeLibrary(m);
    if (r == -1 && error) *error = dllPath + " has no UninstallEx";
    return r;
}

}  // namespace sandbox
