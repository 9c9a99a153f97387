// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The two main-menu commands and the import that the first one runs.
#pragma once

#include <windows.h>

#include "host/host_api.h"

namespace ledgerlift {

// "Ledgerlift/DoMenu": the open-file dialog, then the import.
host::Result HOST_CDECL ImportCommand(host::WParam, host::LParam);
// "Ledgerlift/UpdateMenu": asks the ICQ Corp protocol about every ICQ Corp contact.
host::Result HOST_CDECL RefreshCommand(host::WParam, host::LParam);

enum ImportResult {
    kImportDone = 0,       // the walk ran to its end; the summary box was shown
    kImportBadFormat = 1,  // not an ICQ Corp data file; nothing imported, no box shown yet
    kImportStopped = 2,    // a file could not be opened or read; the failure box was shown
    kImportCancelled = 3,  // the user cancelled it; the cancel box was shown
};
// `owner` is disabled while the import runs and owns its progress dialog.
int ImportFiles(const char* dataPath, HWND owner);

}  // namespace ledgerlift
