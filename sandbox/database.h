// The sandbox's in-memory database: contacts in creation order, typed
// settings per contact and module (in the order they were first written),
// and history events. Platform-neutral; the host services over it live in
// db_services.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/json.h"

namespace sandbox {

using ContactHandle = std::uintptr_t;

struct Setting {
    std::uint8_t type = 0;  // 1 byte, 2 word, 4 dword, 255 text
    std::uint32_t number = 0;
    std::string text;
};

struct HistoryEvent {
    std::string module;
    std::uint32_t timestamp = 0;
    std::uint32_t flags = 0;
    std::uint16_t type = 0;
    std::vector<std::uint8_t> blob;
};

class Database {
public:
    void clear();

    ContactHandle addContact();
    bool removeContact(ContactHandle c);
    bool exists(ContactHandle c) const;  // 0 (the globals) always exists
    std::vector<ContactHandle> contacts() const;
    ContactHandle first() const;
    ContactHandle next(ContactHandle c) const;

    const Setting* find(ContactHandle c, const std::string& module, const std::string& name) const;
    bool write(ContactHandle c, const std::string& module, const std::string& name, const Setting& s);
    bool erase(ContactHandle c, const std::string& module, const std::string& name);
    std::vector<std::string> names(ContactHandle c, const std::string& module) const;
    std::vector<std::string> modules(ContactHandle c) const;

    // Shorthands for tests and scenario steps.
    void setByte(ContactHandle c, const std::string& m, const std::string& n, std::uint8_t v);
    void setWord(ContactHandle c, const std::string& m, const std::string& n, std::uint16_t v);
    void setDword(ContactHandle c, const std::string& m, const std::string& n, std::uint32_t v);
    void setText(ContactHandle c, const std::string& m, const std::string& n, const std::string& v);
    std::optional<std::uint32_t> number(ContactHandle c, const std::string& m, const std::string& n) const;
    std::optional<std::string> text(ContactHandle c, const std::string& m, const std::string& n) const;
    bool has(ContactHandle c, const std::string& m, const std::string& n) const {
        return find(c, m, n) != nullptr;
    }

    void addEvent(ContactHandle c, HistoryEvent e);
    const std::vector<HistoryEvent>& events(ContactHandle c) const;

    void dump(JsonWriter& out) const;

private:
    using ModuleSettings = std::vector<std::pair<std::string, Setting>>;
    struct ContactData {
        std::map<std::string, ModuleSettings> modules;
        std::vector<HistoryEvent> events;
    };
    ContactData* data(ContactHandle c);
    const ContactData* data(ContactHandle c) const;
    void dumpContact(JsonWriter& out, const ContactData& d) const;

    ContactData globals_;
    std::map<ContactHandle, ContactData> contacts_;
    std::vector<ContactHandle> order_;
    // Handles are spaced and start high so that a small number mistaken for
    // a contact (0, 1, a count) never names one.
    ContactHandle nextHandle_ = 0x1000;
};

}  // namespace sandbox
