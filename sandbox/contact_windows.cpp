// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/contact_windows.h"

#include "host/host_names.h"
#include "sandbox/host.h"

namespace sandbox {

std::vector<ContactWindowCall>& contactWindowCalls() {
    static std::vector<ContactWindowCall> calls;
    static const CallListPart part("contactWindows", calls, [](JsonWriter& out, const ContactWindowCall& c) {
        out.field("service", c.service).field("contact", static_cast<std::uint64_t>(c.contact));
        out.field("lParam", static_cast<std::int64_t>(c.lParam));
    });
    return calls;
}

void installContactWindowServices() {
    contactWindowCalls();
    for (const char* service : {host::names::kSendMessageCommand, host::names::kShowUserDetails}) {
        const std::string name = service;
        Host::get().provide(name, [name](WParam w, LParam l) -> Result {
            HostLock lock(hostMutex());
            contactWindowCalls().push_back({name, static_cast<host::Contact>(w), l});
            return 0;
        });
    }
}

}  // namespace sandbox
