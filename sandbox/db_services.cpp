// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Database services over the in-memory database. Each holds the host's lock
// while it touches the database and raises its events after releasing it.
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "host/host_names.h"
#include "sandbox/gates.h"
#include "sandbox/host.h"
#include "sandbox/services.h"
#include "sandbox/text_keys.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace names = host::names;
using host::SettingValue;

std::unordered_map<char*, const char*>& liveTexts() {
    static std::unordered_map<char*, const char*> texts;
    static const HostPart part("liveTexts",
                               [] {
                                   HostLock lock(hostMutex());
                                   for (auto& t : texts) delete[] t.first;
                                   texts.clear();
                               },
                               nullptr);
    return texts;
}

void reportUnreleasedTexts() {
    HostLock lock(hostMutex());
    std::map<std::string, int> bySetting;
    for (const auto& t : liveTexts()) ++bySetting[t.second];
    for (const auto& [setting, count] : bySetting)
        hostError(std::to_string(count) + " text value(s) of " + setting +
                  " handed out by DB/Contact/GetSetting and never released through DB/Contact/FreeVariant");
    // Reported once; every plug-in has stopped, so the host takes them back.
    for (auto& t : liveTexts()) delete[] t.first;
    liveTexts().clear();
}

const char* internText(std::string_view s) {
    // Stable for the life of the process: a deque never moves its strings,
    // and the set's keys view them.
    static std::deque<std::string> strings;
    static std::unordered_set<std::string_view, TextHash, TextEqual> index;
    HostLock lock(hostMutex());
    auto it = index.find(s);
    if (it == index.end()) {
        strings.emplace_back(s);
        it = index.insert(strings.back()).first;
    }
    return it->data();
}

namespace {

bool isAvatarFlag(const char* module, const char* name) {
    return std::strcmp(module, "Facetrove") == 0 && std::strcmp(name, "Avatar") == 0;
}

// What the explorer's judge follows of the avatar plug-in's writes: its
// history index entries and the Avatar flag.
void traceSettingWrite(Contact c, const char* module, const char* name, const Setting& s) {
    if (!tracing()) return;
    if (std::strcmp(module, "AvatarsHistory") == 0)
        traceEvent(TraceEvent::Entry, [&](TraceEvent& e) {
            e.contact = c;
            e.text = name;
            e.value = s.text;
        });
    else if (isAvatarFlag(module, name))
        traceEvent(TraceEvent::FlagSet, [c](TraceEvent& e) { e.contact = c; });
}

Result getSetting(WParam w, LParam l) {
    auto* req = reinterpret_cast<host::SettingRequest*>(l);
    if (!req || !req->module || !req->name || !req->value) return 1;
    HostLock lock(hostMutex());
    const Setting* s = Host::get().db().find(w, req->module, req->name);
    if (!s) return 1;
    SettingValue* v = req->value;
    v->type = s->type;
    // Bytes of the value part beyond the stored width are left as garbage,
    // as the client leaves them: a reader must take only the width it asked for.
    std::memset(reinterpret_cast<std::uint8_t*>(v) + offsetof(SettingValue, dwordValue), 0xCC, 4);
    switch (s->type) {
    case host::kTypeByte: v->byteValue = static_cast<std::uint8_t>(s->number); break;
    case host::kTypeWord: v->wordValue = static_cast<std::uint16_t>(s->number); break;
    case host::kTypeDword: v->dwordValue = s->number; break;
    default: {
        // One block: the text handed out, then the setting it came from.
        const std::size_t text = s->text.size() + 1, module = std::strlen(req->module),
                          name = std::strlen(req->name);
        char* copy = new char[text + module + 1 + name + 1];
        std::memcpy(copy, s->text.c_str(), text);
        char* setting = copy + text;
        std::memcpy(setting, req->module, module);
        setting[module] = '/';
        std::memcpy(setting + module + 1, req->name, name + 1);
        liveTexts().emplace(copy, setting);
        v->text = copy;
        v->textLength = static_cast<std::uint16_t>(s->text.size());
    }
    }
    return 0;
}

Result freeVariant(WParam, LParam l) {
    auto* v = reinterpret_cast<SettingValue*>(l);
    if (!v) return 1;
    if (v->type == host::kTypeText) {
        HostLock lock(hostMutex());
        auto& live = liveTexts();
        auto it = live.find(v->text);
        if (it == live.end()) {
            hostError("FreeVariant of a text the host did not hand out");
            return 1;
        }
        delete[] it->first;
        live.erase(it);
    }
    v->type = host::kTypeDeleted;
    return 0;
}

Result writeSetting(WParam w, LParam l) {
    auto* rec = reinterpret_cast<host::SettingWrite*>(l);
    Host& h = Host::get();
    if (!rec || !rec->module || !rec->name) return 1;
    Setting s;
    s.type = rec->value.type;
    switch (s.type) {
    case host::kTypeByte: s.number = rec->value.byteValue; break;
    case host::kTypeWord: s.number = rec->value.wordValue; break;
    case host::kTypeDword: s.number = rec->value.dwordValue; break;
    case host::kTypeText:
        if (!rec->value.text) return 1;
        s.text = rec->value.text;
        break;
    default:
        hostError("WriteSetting of unsupported type " + std::to_string(s.type));
        return 1;
    }
    {
        HostLock lock(hostMutex());
        if (!h.db().write(w, rec->module, rec->name, s)) return 1;
        traceSettingWrite(static_cast<Contact>(w), rec->module, rec->name, s);
    }
    host::SettingWrite copy = *rec;
    h.raise(names::kEventSettingChanged, w, reinterpret_cast<LParam>(&copy));
    return 0;
}

Result deleteSetting(WParam w, LParam l) {
    auto* req = reinterpret_cast<host::SettingRequest*>(l);
    Host& h = Host::get();
    if (!req || !req->module || !req->name) return 1;
    {
        HostLock lock(hostMutex());
        if (!h.db().erase(w, req->module, req->name)) return 1;
        if (isAvatarFlag(req->module, req->name))
            traceEvent(TraceEvent::FlagDeleted, [w](TraceEvent& e) { e.contact = static_cast<Contact>(w); });
    }
    host::SettingWrite change{req->module, req->name, {}};
    change.value.type = host::kTypeDeleted;
    h.raise(names::kEventSettingChanged, w, reinterpret_cast<LParam>(&change));
    return 0;
}

Result enumSettings(WParam w, LParam l) {
    auto* rec = reinterpret_cast<host::EnumSettingsRecord*>(l);
    if (!rec || !rec->callback || !rec->module) return -1;
    // A copy, as one block of zero-terminated names: the callback may change
    // the module while it runs.
    std::string names;
    std::size_t count = 0;
    {
        HostLock lock(hostMutex());
        count = Host::get().db().appendNames(w, rec->module, &names);
    }
    if (count == 0) return -1;
    for (const char* n = names.c_str(); count > 0; n += std::strlen(n) + 1, --count)
        if (rec->callback(n, rec->param) != 0) break;
    return 0;
}

Result addEvent(WParam w, LParam l) {
    auto* rec = reinterpret_cast<host::EventRecord*>(l);
    Host& h = Host::get();
    if (!rec || rec->size != static_cast<std::int32_t>(sizeof(host::EventRecord))) {
        hostError("DB/Event/Add with a record of the wrong size");
        return 0;
    }
    HostLock lock(hostMutex());
    // Made in place: the events of a long import are never copied or moved.
    HistoryEvent* e = w == 0 ? nullptr : h.db().appendEvent(w);
    if (!e) return 0;
    e->module = rec->module ? rec->module : "";
    e->timestamp = rec->timestamp;
    e->flags = rec->flags;
    e->type = rec->eventType;
    if (rec->blobSize) e->blob.assign(rec->blob, rec->blob + rec->blobSize);
    static Result next = 1;
    return next++;
}

Result deleteContact(WParam w, LParam) {
    Host& host = Host::get();
    {
        HostLock lock(hostMutex());
        if (w == 0 || !host.db().exists(w)) return 1;
    }
    if (tracing()) {
        const TraceOptions o = optionsNow();
        HostLock lock(hostMutex());
        const auto protocol = host.db().text(w, "Protocol", "p");
        traceEvent(TraceEvent::DeletionBegin, [&](TraceEvent& e) {
            e.contact = static_cast<Contact>(w);
            e.text = protocol.value_or("");
            e.value = o.folder;
        });
    }
    // Raised while the contact's settings can still be read.
    host.raise(names::kEventContactDeleted, w, 0);
    gates().passService(kContactRemovalGate);
    HostLock lock(hostMutex());
    host.db().removeContact(w);
    traceEvent(TraceEvent::DeletionEnd, [w](TraceEvent& e) { e.contact = static_cast<Contact>(w); });
    return 0;
}

Result contactBaseProtocol(WParam w, LParam) {
    if (w == 0) return 0;
    HostLock lock(hostMutex());
    const Setting* p = Host::get().db().find(w, "Protocol", "p");
    return p && p->type == host::kTypeText ? reinterpret_cast<Result>(internText(p->text)) : 0;
}

}  // namespace

void installDatabaseServices(Host& h) {
    liveTexts();
    // The reads, the contact walk, and the additions that raise no event
    // touch only the database: they run under the lock of the lookup.
    constexpr auto underLock = Host::Locking::UnderLock;
    h.provide(names::kGetSetting, getSetting, underLock);
    h.provide(names::kFreeVariant, freeVariant, underLock);
    h.provide(names::kWriteSetting, writeSetting);
    h.provide(names::kDeleteSetting, deleteSetting);
    h.provide(names::kEnumSettings, enumSettings);
    h.provide(names::kFindFirstContact, [](WParam, LParam) -> Result {
        HostLock lock(hostMutex());
        return Host::get().db().first();
    }, underLock);
    h.provide(names::kFindNextContact, [](WParam w, LParam) -> Result {
        HostLock lock(hostMutex());
        return Host::get().db().next(w);
    }, underLock);
    h.provide(names::kAddContact, [](WParam, LParam) -> Result {
        HostLock lock(hostMutex());
        return Host::get().db().addContact();
    }, underLock);
    h.provide(names::kDeleteContact, deleteContact);
    h.provide(names::kAddEvent, addEvent, underLock);
    h.provide(names::kTimestampToLocal, [](WParam w, LParam) -> Result {
        return static_cast<std::uint32_t>(static_cast<std::uint32_t>(w) + config().timeOffsetSeconds);
    });
    h.provide(names::kGetProfilePath, [](WParam w, LParam l) -> Result {
        auto* buf = reinterpret_cast<char*>(l);
        if (!buf || w == 0) return 1;
        const std::string& f = config().profileFolder;
        const std::size_t n = std::min<std::size_t>(f.size(), w - 1);
        std::memcpy(buf, f.data(), n);
        buf[n] = 0;
        return 0;
    });
    h.provide(names::kGetContactBaseProto, contactBaseProtocol, underLock);
    h.provide(names::kAddToContact, [](WParam w, LParam l) -> Result {
        auto* proto = reinterpret_cast<const char*>(l);
        if (!proto) return 1;
        HostLock lock(hostMutex());
        Host& host = Host::get();
        if (w == 0 || !host.db().exists(w)) return 1;
        host.db().setText(w, "Protocol", "p", proto);
        return 0;
    }, underLock);
}

}  // namespace sandbox
