// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The uninstaller plug-in's side of `UninstallEx`: it hands a plug-in a
// request record (two words, the folder of the plug-in's files and a cdecl
// service-call function) and records every call the plug-in makes through
// that function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "sandbox/records.h"

namespace sandbox {

struct UninstallerServiceCall {
    std::string service;
    Text wParamText;  // the word parameter read as a text (the module or sound name)
    host::LParam lParam = 0;
};

std::vector<UninstallerServiceCall>& uninstallerCalls();

struct UninstallRun {
    std::int32_t first = 1, second = 1;
    std::string folder;       // handed at offset 8; ends with a backslash
    bool nullFolder = false;  // hand a null folder pointer instead
};

// Calls `UninstallEx` of a loaded module. Its result, or -1 when the module
// has no such export.
int runUninstaller(void* module, const UninstallRun& run);
// Loads the DLL without calling Load (the uninstaller may run without it),
// runs `UninstallEx` and frees the DLL again. -1 with a message on failure.
int runUninstaller(const std::string& dllPath, const UninstallRun& run, std::string* error);

}  // namespace sandbox
