#include "sandbox/database.h"

#include <algorithm>

namespace sandbox {

void Database::clear() {
    globals_ = {};
    contacts_.clear();
    order_.clear();
    nextHandle_ = 0x1000;
}

ContactHandle Database::addContact() {
    const ContactHandle c = nextHandle_;
    nextHandle_ += 0x10;
    contacts_[c];
    order_.push_back(c);
    return c;
}

bool Database::removeContact(ContactHandle c) {
    if (!contacts_.erase(c)) return false;
    order_.erase(std::find(order_.begin(), order_.end(), c));
    return true;
}

bool Database::exists(ContactHandle c) const { return c == 0 || contacts_.count(c) != 0; }

std::vector<ContactHandle> Database::contacts() const { return order_; }

ContactHandle Database::first() const { return order_.empty() ? 0 : order_.front(); }

ContactHandle Database::next(ContactHandle c) const {
    auto it = std::find(order_.begin(), order_.end(), c);
    if (it == order_.end() || ++it == order_.end()) return 0;
    return *it;
}

Database::ContactData* Database::data(ContactHandle c) {
    if (c == 0) return &globals_;
    auto it = contacts_.find(c);
    return it == contacts_.end() ? nullptr : &it->second;
}

const Database::ContactData* Database::data(ContactHandle c) const {
    return const_cast<Database*>(this)->data(c);
}

const Setting* Database::find(ContactHandle c, const std::string& module, const std::string& name) const {
    const ContactData* d = data(c);
    if (!d) return nullptr;
    auto m = d->modules.find(module);
    if (m == d->modules.end()) return nullptr;
    for (const auto& [n, s] : m->second)
        if (n == name) return &s;
    return nullptr;
}

bool Database::write(ContactHandle c, const std::string& module, const std::string& name, const Setting& s) {
    ContactData* d = data(c);
    if (!d) return false;
    auto& settings = d->modules[module];
    for (auto& [n, old] : settings)
        if (n == name) {
            old = s;
            return true;
        }
    settings.emplace_back(name, s);
    return true;
}

bool Database::erase(ContactHandle c, const std::string& module, const std::string& name) {
    ContactData* d = data(c);
    if (!d) return false;
    auto m = d->modules.find(module);
    if (m == d->modules.end()) return false;
    auto& settings = m->second;
    auto it = std::find_if(settings.begin(), settings.end(), [&](const auto& p) { return p.first == name; });
    if (it == settings.end()) return false;
    settings.erase(it);
    if (settings.empty()) d->modules.erase(m);
    return true;
}

std::vector<std::string> Database::names(ContactHandle c, const std::string& module) const {
    std::vector<std::string> out;
    const ContactData* d = data(c);
    if (!d) return out;
    auto m = d->modules.find(module);
    if (m == d->modules.end()) return out;
    for (const auto& p : m->second) out.push_back(p.first);
    return out;
}

std::vector<std::string> Database::modules(ContactHandle c) const {
    std::vector<std::string> out;
    if (const ContactData* d = data(c))
        for (const auto& m : d->modules) out.push_back(m.first);
    return out;
}

void Database::setByte(ContactHandle c, const std::string& m, const std::string& n, std::uint8_t v) {
    write(c, m, n, Setting{1, v, {}});
}
void Database::setWord(ContactHandle c, const std::string& m, const std::string& n, std::uint16_t v) {
    write(c, m, n, Setting{2, v, {}});
}
void Database::setDword(ContactHandle c, const std::string& m, const std::string& n, std::uint32_t v) {
    write(c, m, n, Setting{4, v, {}});
}
void Database::setText(ContactHandle c, const std::string& m, const std::string& n, const std::string& v) {
    write(c, m, n, Setting{255, 0, v});
}

std::optional<std::uint32_t> Database::number(ContactHandle c, const std::string& m, const std::string& n) const {
    const Setting* s = find(c, m, n);
    if (!s || s->type == 255) return std::nullopt;
    return s->number;
}

std::optional<std::string> Database::text(ContactHandle c, const std::string& m, const std::string& n) const {
    const Setting* s = find(c, m, n);
    if (!s || s->type != 255) return std::nullopt;
    return s->text;
}

void Database::addEvent(ContactHandle c, HistoryEvent e) {
    if (ContactData* d = data(c)) d->events.push_back(std::move(e));
}

const std::vector<HistoryEvent>& Database::events(ContactHandle c) const {
    static const std::vector<HistoryEvent> none;
    const ContactData* d = data(c);
    return d ? d->events : none;
}

void Database::dumpContact(JsonWriter& out, const ContactData& d) const {
    out.key("settings").beginObject();
    for (const auto& [module, settings] : d.modules) {
        out.key(module).beginObject();
        for (const auto& [name, s] : settings) {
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
    out.key("events").beginArray();
    for (const auto& e : d.events) {
        out.beginObject();
        out.field("module", e.module).field("timestamp", e.timestamp).field("flags", e.flags);
        out.field("type", static_cast<unsigned>(e.type));
        out.key("blob").bytes(e.blob.data(), e.blob.size());
        out.endObject();
    }
    out.endArray();
}

void Database::dump(JsonWriter& out) const {
    out.beginObject();
    out.key("global").beginObject();
    dumpContact(out, globals_);
    out.endObject();
    out.key("contacts").beginArray();
    for (ContactHandle c : order_) {
        out.beginObject();
        out.field("handle", static_cast<std::uint64_t>(c));
        dumpContact(out, contacts_.at(c));
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

}  // namespace sandbox
