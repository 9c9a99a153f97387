// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/icq_corp_services.h"

#include "host/host_names.h"
#include "host/host_records.h"
#include "sandbox/host.h"
#include "sandbox/services.h"

namespace sandbox {

// The list is a function-local static that exists from its first call. The lambda given with it
// writes one call as JSON: wParam, then "record", which is null when the call had no record and
// otherwise an object of the four copied fields.
std::vector<IcqCorpGetInfoCall>& icqCorpGetInfoCalls() {
    static std::vector<IcqCorpGetInfoCall> calls;
    static const CallListPart part("icqCorpGetInfo", calls, [](JsonWriter& out, const IcqCorpGetInfoCall& c) {
        out.field("wParam", c.wParam);
        out.key("record");
        if (!c.hasRecord) {
            out.null();
            return;
        }
        out.beginObject().field("contact", c.contact).field("service", c.service);
        out.field("first", c.first).field("second", c.second).endObject();
    });
    return calls;
}

void installIcqCorpServices(Host& h) {
    // Calling the accessor here creates the list and its part when the service is installed,
    // before any request arrives.
    icqCorpGetInfoCalls();
    h.provide(host::names::kIcqCorpGetInfo, [](WParam w, LParam l) -> Result {
        IcqCorpGetInfoCall c;
        c.wParam = w;
        // lParam is a pointer to the protocol call record, or zero. The fields are copied at once,
        // so nothing refers to the caller's record after the service returns. A null service
        // pointer leaves service empty.
        if (const auto* r = reinterpret_cast<const host::ProtocolCall*>(l)) {
            c.hasRecord = true;
            c.contact = r->contact;
            if (r->service) c.service = std::string(r->service);
            c.first = r->wParam;
            c.second = static_cast<std::uint64_t>(r->lParam);
        }
        // The lock covers only the push onto the shared list.
        HostLock lock(hostMutex());
        icqCorpGetInfoCalls().push_back(std::move(c));
        return 0;
    });
}

}  // namespace sandbox
