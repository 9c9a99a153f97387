// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The sandbox's in-memory database: contacts in creation order, typed
// settings per contact and module (in the order they were first written),
// and history events. Platform-neutral; the host services over it live in
// db_services.cpp, which holds the host's lock around every use.
//
// A client's database answers a setting, a contact walk step or an event in
// constant time, whatever the size of the profile; so does this one (settings
// are indexed by name, contacts linked in order), so that no figure of ours
// measures the stand-in instead of the plug-in.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sandbox/json.h"
#include "sandbox/text_keys.h"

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
// A contact's history, oldest first. A deque: a long import adds a million
// events, and a growing vector would move every one of them again and again.
using EventList = std::deque<HistoryEvent>;

// What changed in the database while it was watched (the scenario
// transcript says so after each step): writes that changed a value and
// erased settings, new contacts, and how many events each contact got.
struct DatabaseChanges {
    struct SettingChange {
        ContactHandle contact = 0;
        std::string module, name;
        std::optional<Setting> before, after;  // none: absent
    };
    std::vector<SettingChange> settings;
    std::vector<ContactHandle> contactsAdded;
    std::map<ContactHandle, std::size_t> eventsAdded;
};

class Database {
public:
    void clear();

    ContactHandle addContact();
    bool removeContact(ContactHandle c);
    bool exists(ContactHandle c) const;  // 0 (the globals) always exists
    std::vector<ContactHandle> contacts() const;
    std::size_t contactCount() const { return contacts_.size(); }
    ContactHandle first() const;
    ContactHandle next(ContactHandle c) const;  // 0 after the last and for an unknown contact

    const Setting* find(ContactHandle c, std::string_view module, std::string_view name) const;
    bool write(ContactHandle c, std::string_view module, std::string_view name, const Setting& s);
    bool erase(ContactHandle c, std::string_view module, std::string_view name);
    std::vector<std::string> names(ContactHandle c, std::string_view module) const;
    // The same names appended to `out`, each followed by a zero byte (one
    // allocation for them all); returns how many.
    std::size_t appendNames(ContactHandle c, std::string_view module, std::string* out) const;
    std::vector<std::string> modules(ContactHandle c) const;

    // Shorthands for tests and scenario steps.
    void setByte(ContactHandle c, std::string_view m, std::string_view n, std::uint8_t v);
    void setWord(ContactHandle c, std::string_view m, std::string_view n, std::uint16_t v);
    void setDword(ContactHandle c, std::string_view m, std::string_view n, std::uint32_t v);
    void setText(ContactHandle c, std::string_view m, std::string_view n, const std::string& v);
    std::optional<std::uint32_t> number(ContactHandle c, std::string_view m, std::string_view n) const;
    std::optional<std::string> text(ContactHandle c, std::string_view m, std::string_view n) const;
    bool has(ContactHandle c, std::string_view m, std::string_view n) const { return find(c, m, n) != nullptr; }

    void addEvent(ContactHandle c, HistoryEvent e);
    // A new event at the end of the contact's history, for the caller to
    // fill in place; null for an unknown contact.
    HistoryEvent* appendEvent(ContactHandle c);
    const EventList& events(ContactHandle c) const;

    void dump(JsonWriter& out) const;

    // Records every change from now on into `changes` (null: stops).
    void watch(DatabaseChanges* changes) { changes_ = changes; }

private:
    // One module's settings: a list in first-write order, indexed by name
    // (the index's keys view the names held by the list's nodes).
    struct ModuleSettings {
        ModuleSettings() = default;
        // The index points into the list's nodes: a copy would point into
        // the original. Moving keeps the nodes.
        ModuleSettings(const ModuleSettings&) = delete;
        ModuleSettings& operator=(const ModuleSettings&) = delete;
        ModuleSettings(ModuleSettings&&) = default;
        ModuleSettings& operator=(ModuleSettings&&) = default;
        std::list<std::pair<std::string, Setting>> order;
        std::unordered_map<std::string_view, std::list<std::pair<std::string, Setting>>::iterator, TextHash, TextEqual>
            byName;
    };
    struct ContactData {
        std::map<std::string, ModuleSettings, TextLess> modules;
        EventList events;
        ContactHandle previous = 0, next = 0;  // creation order
    };
    ContactData* data(ContactHandle c);
    const ContactData* data(ContactHandle c) const;
    void dumpContact(JsonWriter& out, const ContactData& d) const;

    ContactData globals_;
    std::unordered_map<ContactHandle, ContactData> contacts_;
    ContactHandle first_ = 0, last_ = 0;
    // Handles are spaced and start high so that a small number mistaken for
    // a contact (0, 1, a count) never names one.
    ContactHandle nextHandle_ = 0x1000;
    DatabaseChanges* changes_ = nullptr;
};

}  // namespace sandbox
