// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the frame offers the commands: the module's instance. (The host link
// that Load is given goes to host_calls.)
#pragma once

#include <windows.h>

namespace ledgerlift {

HINSTANCE moduleInstance();

// Resource number of the import command's menu icon.
constexpr int kImportIconId = 1001;

}  // namespace ledgerlift
