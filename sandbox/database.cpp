// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/database.h"

#include <algorithm>

namespace sandbox {

void Database::clear() {
    globals_ = {};
    contacts_.clear();
    first_ = last_ = 0;
    nextHandle_ = 0x1000;
    changes_ = nullptr;
}

ContactHandle Database::addContact() {
    const ContactHandle c = nextHandle_;
    nextHandle_ += 0x10;
    ContactData& d = contacts_[c];
    d.previous = last_;
    if (last_) contacts_[last_].next = c;
    else first_ = c;
    last_ = c;
    if (changes_) changes_->contactsAdded.push_back(c);
    return c;
}

bool Database::removeContact(ContactHandle c) {
    auto it = contacts_.find(c);
    if (it == contacts_.end()) return false;
    const ContactHandle previous = it->second.previous, next = it->second.next;
    if (previous) contacts_[previous].next = next;
    else first_ = next;
    if (next) contacts_[next].previous = previous;
    else last_ = previous;
    contacts_.erase(it);
    return true;
}

bool Database::exists(ContactHandle c) const { return c == 0 || contacts_.count(c) != 0; }

std::vector<ContactHandle> Database::contacts() const {
    std::vector<ContactHandle> out;
    out.reserve(contacts_.size());
    for (ContactHandle c = first_; c; c = contacts_.at(c).next) out.push_back(c);
    return out;
}

ContactHandle Database::first() const { return first_; }

ContactHandle Database::next(ContactHandle c) const {
    auto it = contacts_.find(c);
    return it == contacts_.end() ? 0 : it->second.next;
}

Database::ContactData* Database::data(ContactHandle c) {
    if (c == 0) return &globals_;
    auto it = contacts_.find(c);
    return it == contacts_.end() ? nullptr : &it->second;
}

const Database::ContactData* Database::data(ContactHandle c) const {
    return const_cast<Database*>(this)->data(c);
}

const Setting* Database::find(ContactHandle c, std::string_view module, std::string_view name) const {
    const ContactData* d = data(c);
    if (!d) return nullptr;
    auto m = d->modules.find(module);
    if (m == d->modules.end()) return nullptr;
    auto s = m->second.byName.find(name);
    return s == m->second.byName.end() ? nullptr : &s->second->second;
}

bool Database::write(ContactHandle c, std::string_view module, std::string_view name, const Setting& s) {
    ContactData* d = data(c);
    if (!d) return false;
    auto m = d->modules.find(module);
    if (m == d->modules.end()) m = d->modules.emplace(std::string(module), ModuleSettings{}).first;
    ModuleSettings& settings = m->second;
    auto found = settings.byName.find(name);
    if (found != settings.byName.end()) {
        Setting& value = found->second->second;
        const bool changed = value.type != s.type || value.number != s.number || value.text != s.text;
        if (changes_ && changed)
            changes_->settings.push_back({c, std::string(module), std::string(name), value, s});
        value = s;  // an update keeps its place
        return true;
    }
    if (changes_) changes_->settings.push_back({c, std::string(module), std::string(name), std::nullopt, s});
    settings.order.emplace_back(std::string(name), s);
    auto node = std::prev(settings.order.end());
    settings.byName.emplace(std::string_view(node->first), node);
    return true;
}

bool Database::erase(ContactHandle c, std::string_view module, std::string_view name) {
    ContactData* d = data(c);
    if (!d) return false;
    auto m = d->modules.find(module);
    if (m == d->modules.end()) return false;
    ModuleSettings& settings = m->second;
    auto found = settings.byName.find(name);
    if (found == settings.byName.end()) return false;
    const auto node = found->second;
    if (changes_) changes_->settings.push_back({c, std::string(module), std::string(name), node->second, std::nullopt});
    settings.byName.erase(found);  // before the name it views goes
    settings.order.erase(node);
    if (settings.order.empty()) d->modules.erase(m);
    return true;
}

std::vector<std::string> Database::names(ContactHandle c, std::string_view module) const {
    std::vector<std::string> out;
    const ContactData* d = data(c);
    if (!d) return out;
    auto m = d->modules.find(module);
    if (m == d->modules.end()) return out;
    out.reserve(m->second.order.size());
    for (const auto& p : m->second.order) out.push_back(p.first);
    return out;
}

std::size_t Database::appendNames(ContactHandle c, std::string_view module, std::string* out) const {
    const ContactData* d = data(c);
    if (!d) return 0;
    auto m = d->modules.find(module);
    if (m == d->modules.end()) return 0;
    std::size_t bytes = out->size();
    for (const auto& p : m->second.order) bytes += p.first.size() + 1;
    out->reserve(bytes);
    for (const auto& p : m->second.order) out->append(p.first.c_str(), p.first.size() + 1);
    return m->second.order.size();
}

std::vector<std::string> Database::modules(ContactHandle c) const {
    std::vector<std::string> out;
    if (const ContactData* d = data(c))
        for (const auto& m : d->modules) out.push_back(m.first);
    return out;
}

void Database::setByte(ContactHandle c, std::string_view m, std::string_view n, std::uint8_t v) {
    write(c, m, n, Setting{1, v, {}});
}
void Database::setWord(ContactHandle c, std::string_view m, std::string_view n, std::uint16_t v) {
    write(c, m, n, Setting{2, v, {}});
}
void Database::setDword(ContactHandle c, std::string_view m, std::string_view n, std::uint32_t v) {
    write(c, m, n, Setting{4, v, {}});
}
void Database::setText(ContactHandle c, std::string_view m, std::string_view n, const std::string& v) {
    write(c, m, n, Setting{255, 0, v});
}

std::optional<std::uint32_t> Database::number(ContactHandle c, std::string_view m, std::string_view n) const {
    const Setting* s = find(c, m, n);
    if (!s || s->type == 255) return std::nullopt;
    return s->number;
}

std::optional<std::string> Database::text(ContactHandle c, std::string_view m, std::string_view n) const {
    const Setting* s = find(c, m, n);
    if (!s || s->type != 255) return std::nullopt;
    return s->text;
}

void Database::addEvent(ContactHandle c, HistoryEvent e) {
    if (ContactData* d = data(c)) {
        d->events.push_back(std::move(e));
        if (changes_) ++changes_->eventsAdded[c];
    }
}

HistoryEvent* Database::appendEvent(ContactHandle c) {
    ContactData* d = data(c);
    if (!d) return nullptr;
    if (changes_) ++changes_->eventsAdded[c];
    return &d->events.emplace_back();
}

const EventList& Database::events(ContactHandle c) const {
    static const EventList none;
    const ContactData* d = data(c);
    return d ? d->events : none;
}

void Database::dumpContact(JsonWriter& out, const ContactData& d) const {
    out.key("settings").beginObject();
    for (const auto& [module, settings] : d.modules) {
        out.key(module).beginObject();
        for (const auto& [name, s] : settings.order) {
            out.key(name).beginObject();
            out.field("type", s.type == 1 ? "byte" : s.type == 2 ? "word" : s.type == 4 ? "dword" : "text");
            if (s.type == 255)
                out.field("value", s.text);
            else
                out.field("value", s.number);
            out.endObject();
        }
        out.endObject();
    }
    out.endObject();
    out.key("events").objects(d.events, [](JsonWriter& out, const HistoryEvent& e) {
        out.field("module", e.module).field("timestamp", e.timestamp).field("flags", e.flags);
        out.field("type", static_cast<unsigned>(e.type));
        out.key("blob").bytes(e.blob.data(), e.blob.size());
    });
}

void Database::dump(JsonWriter& out) const {
    out.beginObject();
    out.key("global").beginObject();
    dumpContact(out, globals_);
    out.endObject();
    out.key("contacts").beginArray();
    for (ContactHandle c = first_; c; c = contacts_.at(c).next) {
        out.beginObject();
        out.field("handle", static_cast<std::uint64_t>(c));
        dumpContact(out, contacts_.at(c));
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

}  // namespace sandbox
