// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// DLLs loaded away from their preferred base. Windows loads a DLL with the
// dynamic-base flag at an address of its own choosing since Vista (a 64-bit
// one above 4 GB since Windows 8); Wine loads each at its preferred base
// whenever that is free, so a run under Wine would otherwise never apply a
// DLL's relocations. Reserving the preferred range of every DLL of a folder
// before any of them is loaded makes the loader move each one, whoever
// loads it (the host, or a plug-in its image library); the loads are
// watched, so that a run can tell where each went.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

struct RelocatedDll {
    std::string path;  // full path in the folder
    std::uint64_t preferred = 0;
    std::uint64_t loadedAt = 0;  // where it was loaded last; 0 when never
};

// Reserves, for the rest of the process, the preferred address range of
// every DLL in `folder` and starts watching the loads. False with a message
// when the folder holds no DLL or the loads cannot be watched.
bool relocateDllsOf(const std::string& folder, std::string* error);

// The DLLs of the folders given so far, in file-name order.
std::vector<RelocatedDll> relocatedDlls();

}  // namespace sandbox
