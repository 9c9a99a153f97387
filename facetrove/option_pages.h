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
