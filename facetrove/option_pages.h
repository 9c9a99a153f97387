// What the options pages offer the rest of the plug-in.
#pragma once

#include <windows.h>

namespace facetrove {

// Has the host translate the texts of a dialog ("LangPack/TranslateDialog"):
// first thing at the initialisation of every dialog of the plug-in.
void translateDialog(HWND dialog);

}  // namespace facetrove
