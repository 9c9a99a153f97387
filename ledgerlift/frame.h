// What the frame offers the commands: the module's instance. (The host link
// that Load is given goes to host_calls.)
#pragma once

#include <windows.h>

namespace ledgerlift {

HINSTANCE moduleInstance();

// Resource number of the import command's menu icon.
constexpr int kImportIconId = 1001;

}  // namespace ledgerlift
