#include "sandbox/protocols.h"

#include <cstring>
#include <set>

#include "host/host_names.h"
#include "sandbox/host.h"

namespace sandbox {
namespace names = host::names;
namespace {

// Texts handed to the plug-ins stay valid for the life of the process.
const char* intern(const std::string& s) {
    static std::set<std::string> strings;
    return strings.insert(s).first->c_str();
}

std::optional<std::string> baseProtocol(Contact c) {
    if (c == 0) return std::nullopt;
    return Host::get().db().text(c, "Protocol", "p");
}

}  // namespace

Protocols& protocols() {
    static Protocols p;
    static bool registered = [] {
        Host::get().addPart("protocols", [] { p.clear(); }, [](JsonWriter& out) { p.dump(out); });
        return true;
    }();
    (void)registered;
    return p;
}

void Protocols::clear() { *this = Protocols(); }

FakeProtocol& Protocols::add(const std::string& name, std::int32_t type) {
    auto it = protocols_.find(name);
    if (it != protocols_.end()) {
        it->second.type = type;
        return it->second;
    }
    FakeProtocol& p = protocols_[name];
    p.name = name;
    p.type = type;
    order_.push_back(name);

    Host& h = Host::get();
    h.provide(name + names::kProtoGetCaps, [this, name](WParam w, LParam l) -> Result {
        calls.push_back({name + names::kProtoGetCaps, w, l, 0, 0});
        FakeProtocol* p = find(name);
        return p && w == host::kCapsFlags4 ? p->caps4 : 0;
    });
    h.provide(name + names::kProtoGetStatus, [this, name](WParam w, LParam l) -> Result {
        calls.push_back({name + names::kProtoGetStatus, w, l, 0, 0});
        FakeProtocol* p = find(name);
        return p ? p->status : host::kStatusOffline;
    });
    h.provide(name + names::kProtoGetAvatarInformation, [this, name](WParam w, LParam l) -> Result {
        auto* info = reinterpret_cast<host::AvatarInformation*>(l);
        calls.push_back({name + names::kProtoGetAvatarInformation, w, l, info ? info->size : 0,
                         info ? info->contact : 0});
        FakeProtocol* p = find(name);
        if (!p || !info) return host::kServiceNotFound;
        auto a = p->avatarFor.find(info->contact);
        const AvatarAnswer& answer = a != p->avatarFor.end() ? a->second : p->avatar;
        std::strncpy(info->fileName, answer.file.c_str(), sizeof info->fileName - 1);
        return answer.result;
    });
    return p;
}

FakeProtocol* Protocols::find(const std::string& name) {
    auto it = protocols_.find(name);
    return it == protocols_.end() ? nullptr : &it->second;
}

std::vector<Contact> Protocols::avatarRequests(const std::string& protocol) const {
    std::vector<Contact> out;
    for (const auto& c : calls) {
        const auto slash = c.service.rfind('/');
        if (c.service.compare(slash, std::string::npos, names::kProtoGetAvatarInformation) != 0) continue;
        if (protocol.empty() || c.service.compare(0, slash, protocol) == 0) out.push_back(c.contact);
    }
    return out;
}

int Protocols::ack(const std::string& module, Contact contact, std::int32_t type, std::int32_t result, void* process,
                   LParam parameter) {
    host::AckRecord a{};
    a.size = sizeof a;
    a.module = module.c_str();
    a.contact = contact;
    a.type = type;
    a.result = result;
    a.process = process;
    a.parameter = parameter;
    return Host::get().raise(names::kEventProtoAck, 0, &a);
}

int Protocols::ackStatus(const std::string& module, std::uint16_t previous, std::int32_t result) {
    return ack(module, 0, host::kAckTypeStatus, result, reinterpret_cast<void*>(static_cast<std::uintptr_t>(previous)));
}

int Protocols::ackAvatar(const std::string& module, Contact contact, std::int32_t result,
                         const std::optional<std::string>& file) {
    host::AvatarInformation info;
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
    info.contact = contact;
    if (file) std::strncpy(info.fileName, file->c_str(), sizeof info.fileName - 1);
    return ack(module, contact, host::kAckTypeAvatar, result, file ? &info : nullptr);
}

void* Protocols::iconFor(const std::string& protocol, int status) {
    auto key = std::make_pair(protocol, status);
    auto it = icons_.find(key);
    if (it == icons_.end()) it = icons_.emplace(key, 0x5000 + 0x10 * icons_.size()).first;
    return reinterpret_cast<void*>(it->second);
}

Result Protocols::enumerate(WParam w, LParam l) {
    auto* count = reinterpret_cast<int*>(w);
    auto* list = reinterpret_cast<host::ProtocolDescriptor***>(l);
    if (enumerationFails || !count || !list) return 1;
    descriptors_.clear();
    descriptorList_.clear();
    descriptors_.reserve(order_.size());
    for (const auto& n : order_) {
        const FakeProtocol& p = protocols_.at(n);
        descriptors_.push_back({static_cast<std::int32_t>(sizeof(host::ProtocolDescriptor)), p.name.c_str(), p.type});
    }
    for (auto& d : descriptors_) descriptorList_.push_back(&d);
    *count = static_cast<int>(descriptorList_.size());
    *list = descriptorList_.data();
    return 0;
}

Result Protocols::contactInfo(LParam l) {
    auto* req = reinterpret_cast<host::ContactInfoRequest*>(l);
    if (!req) return 1;
    ContactInfoCall call{req->item, req->contact, std::nullopt};
    if (req->protocol) call.protocol = req->protocol;
    infoRequests.push_back(call);
    const auto protocol = req->protocol ? std::optional<std::string>(req->protocol) : baseProtocol(req->contact);
    FakeProtocol* p = protocol ? find(*protocol) : nullptr;
    if (req->item != host::kContactInfoUniqueId || !p) return 1;
    auto it = p->identifiers.find(req->contact);
    if (it == p->identifiers.end() || it->second.type == host::kInfoNone) return 1;
    const ContactIdentifier& id = it->second;
    req->resultType = id.type;
    switch (id.type) {
    case host::kInfoByte: req->byteValue = static_cast<std::uint8_t>(id.number); break;
    case host::kInfoWord: req->wordValue = static_cast<std::uint16_t>(id.number); break;
    case host::kInfoDword: req->dwordValue = id.number; break;
    default: req->text = const_cast<char*>(intern(id.text)); break;
    }
    return 0;
}

Result Protocols::displayName(Contact c) {
    auto it = displayNames.find(c);
    if (it != displayNames.end())
        return it->second ? reinterpret_cast<Result>(intern(*it->second)) : 0;
    Database& db = Host::get().db();
    if (auto handle = db.text(c, "CList", "MyHandle")) return reinterpret_cast<Result>(intern(*handle));
    if (auto p = baseProtocol(c))
        if (auto nick = db.text(c, *p, "Nick")) return reinterpret_cast<Result>(intern(*nick));
    return reinterpret_cast<Result>(intern("(Unknown Contact)"));
}

void Protocols::install() {
    Host& h = Host::get();
    h.provide(names::kEnumProtocols, [this](WParam w, LParam l) { return enumerate(w, l); });
    h.provide(names::kGetContactInfo, [this](WParam, LParam l) { return contactInfo(l); });
    h.provide(names::kGetContactDisplayName, [this](WParam w, LParam) { return displayName(w); });
    h.provide(names::kLoadProtoIcon, [this](WParam w, LParam l) -> Result {
        const std::string protocol = w ? reinterpret_cast<const char*>(w) : "";
        iconLoads.emplace_back(protocol, static_cast<int>(l));
        return reinterpret_cast<Result>(iconFor(protocol, static_cast<int>(l)));
    });
}

void Protocols::dump(JsonWriter& out) const {
    out.beginObject();
    out.key("protocols").beginArray();
    for (const auto& n : order_) {
        const FakeProtocol& p = protocols_.at(n);
        out.beginObject();
        out.field("name", p.name).field("type", p.type).field("caps4", static_cast<std::int64_t>(p.caps4));
        out.field("status", static_cast<std::int64_t>(p.status));
        out.endObject();
    }
    out.endArray();
    out.key("calls").beginArray();
    for (const auto& c : calls) {
        out.beginObject();
        out.field("service", c.service).field("wParam", static_cast<std::uint64_t>(c.wParam));
        if (c.recordSize) out.field("recordSize", c.recordSize).field("contact", static_cast<std::uint64_t>(c.contact));
        out.endObject();
    }
    out.endArray();
    out.field("contactInfoRequests", infoRequests.size());
    out.endObject();
}

}  // namespace sandbox
