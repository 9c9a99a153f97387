// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/avatar_services.h"

#include "sandbox/contact_windows.h"
#include "sandbox/popups.h"
#include "sandbox/protocols.h"
#include "sandbox/uninstaller.h"

namespace sandbox {

void installAvatarServices(Host&) {
    protocols().install();
    popups().install();
    installContactWindowServices();
    uninstallerCalls();  // registers its reset with the host
}

}  // namespace sandbox
