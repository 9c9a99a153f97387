#include "sandbox/icq_corp_services.h"

#include "host/host_names.h"
#include "host/host_records.h"
#include "sandbox/host.h"
#include "sandbox/services.h"

namespace sandbox {

std::vector<IcqCorpGetInfoCall>& icqCorpGetInfoCalls() {
    static std::vector<IcqCorpGetInfoCall> calls;
    static bool registered = [] {
        Host::get().addPart("icqCorpGetInfo", [] { calls.clear(); },
                            [](JsonWriter& out) {
                                out.beginArray();
                                for (const auto& c : calls) {
                                    out.beginObject();
                                    out.field("wParam", c.wParam);
                                    if (c.hasRecord) {
                                        out.key("record").beginObject();
                                        out.field("contact", c.contact);
                                        out.key("service");
                                        if (c.service)
                                            out.value(*c.service);
                                        else
                                            out.null();
                                        out.field("first", c.first).field("second", c.second);
                                        out.endObject();
                                    } else {
                                        out.key("record").null();
                                    }
                                    out.endObject();
                                }
                                out.endArray();
                            });
        return true;
    }();
    (void)registered;
    return calls;
}

void installIcqCorpServices(Host& h) {
    icqCorpGetInfoCalls();
    h.provide(host::names::kIcqCorpGetInfo, [](WParam w, LParam l) -> Result {
        IcqCorpGetInfoCall c;
        c.wParam = w;
        if (const auto* r = reinterpret_cast<const host::ProtocolCall*>(l)) {
            c.hasRecord = true;
            c.contact = r->contact;
            if (r->service) c.service = std::string(r->service);
            c.first = r->wParam;
            c.second = static_cast<std::uint64_t>(r->lParam);
        }
        HostLock lock(hostMutex());
        icqCorpGetInfoCalls().push_back(std::move(c));
        return 0;
    });
}

}  // namespace sandbox
