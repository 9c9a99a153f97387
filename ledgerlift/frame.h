// The plug-in's process-wide state, set by Load and kept for the life of the
// module; the other files reach it only through these calls.
#pragma once

#include <windows.h>

#include "host/host_api.h"

namespace ledgerlift {

host::HostLink* hostLink();
HINSTANCE moduleInstance();

// Resource number of the import command's menu icon.
constexpr int kImportIconId = 1001;

}  // namespace ledgerlift
