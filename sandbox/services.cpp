// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/services.h"

#include "sandbox/avatar_services.h"
#include "sandbox/file_locks.h"
#include "sandbox/gates.h"
#include "sandbox/heap_calls.h"
#include "sandbox/host.h"
#include "sandbox/options_dialog.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/system_calls.h"

namespace sandbox {

HostConfig& config() {
    static HostConfig c;
    static const HostPart part("config", [] { c = HostConfig(); });
    return c;
}

void installHostServices(Host& h) {
    installDatabaseServices(h);
    installLangPackServices(h);
    installClientServices(h);
    installAvatarServices(h);
    installIcqCorpServices(h);
    installNetlibServices(h);
    installWindowServices(h);
    installProgressDialog(h);
    installHeapCalls(h);
    installSystemCalls(h);
}

}  // namespace sandbox
