// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The ICQ Corp protocol of the sandbox client: a recorder of the
// "ICQ Corp/GetInfo" requests that the import plug-in's refresh makes.
#pragma once

#include <cstdint>
#include <vector>

#include "sandbox/records.h"

namespace sandbox {

class Host;

struct IcqCorpGetInfoCall {
    std::uint64_t wParam = 0;  // the contact, as the first argument
    bool hasRecord = false;    // the protocol call record (lParam) was not null
    // A copy of the record's four fields.
    std::uint64_t contact = 0;
    Text service;
    std::uint64_t first = 0, second = 0;
};

// Every call, in order; emptied by Host::reset.
std::vector<IcqCorpGetInfoCall>& icqCorpGetInfoCalls();

void installIcqCorpServices(Host& h);

}  // namespace sandbox
