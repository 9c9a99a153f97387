// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the options pages offer the rest of the plug-in.
#pragma once

#include <windows.h>

#include "host/host_api.h"

namespace facetrove {

// "Opt/Initialise": adds the plug-in's two pages. Returns 0.
host::Result HOST_CDECL addOptionPages(host::WParam optionsDialog, host::LParam);

// Has the host translate the texts of a dialog ("LangPack/TranslateDialog"):
// first thing at the initialisation of every dialog of the plug-in.
void translateDialog(HWND dialog);

}  // namespace facetrove
