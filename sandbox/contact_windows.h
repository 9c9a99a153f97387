// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Recorders for the host's message and details windows that a popup click
// opens: "SRMsg/SendCommand" and "UserInfo/ShowDialog".
#pragma once

#include <string>
#include <vector>

#include "host/host_api.h"

namespace sandbox {

struct ContactWindowCall {
    std::string service;
    host::Contact contact = 0;
    host::LParam lParam = 0;
};

std::vector<ContactWindowCall>& contactWindowCalls();
void installContactWindowServices();

}  // namespace sandbox
