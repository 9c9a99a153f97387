// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// "Update ICQ Corp contacts": asks the ICQ Corp protocol to fetch fresh
// details of every ICQ Corp contact, in the host's contact order.
#include <windows.h>

#include "host/host_names.h"
#include "host/host_records.h"
#include "ledgerlift/commands.h"
#include "ledgerlift/host_calls.h"
#include "ledgerlift/protocol_name.h"

namespace ledgerlift {

host::Result HOST_CDECL RefreshCommand(host::WParam, host::LParam) {
    namespace names = host::names;
    auto contact = static_cast<host::Contact>(CallHostService(names::kFindFirstContact, 0, 0));
    if (contact == 0) return 0;
    for (; contact != 0; contact = static_cast<host::Contact>(CallHostService(names::kFindNextContact, contact, 0))) {
        const auto* proto = reinterpret_cast<const char*>(CallHostService(names::kGetContactBaseProto, contact, 0));
        if (!IsIcqCorpProtocol(proto)) continue;
        // The protocol reads the contact and the first parameter; the second
        // is unused, and zero rather than whatever the stack held.
        host::ProtocolCall call{contact, names::kIcqCorpGetInfo, 1, 0};
        CallHostService(names::kIcqCorpGetInfo, contact, &call);
    }
    // The caption stays untranslated.
    MessageBoxA(nullptr, TranslateText("Update complete!"), "Information", MB_OK);
    return 0;
}

}  // namespace ledgerlift
