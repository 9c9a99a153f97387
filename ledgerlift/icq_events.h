// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the import makes of one history record: which contact's history gets
// an event, of which type, with which text. Plain C++, so the rules are
// tested natively; the plug-in only carries them out through the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ledgerlift/icq_reader.h"

namespace ledgerlift {

constexpr std::int32_t kAdministratorNumber = 1;

// "пользователь добавил вас в список" ("the user added you to the list") in
// Windows-1251: ICQCorp's own text for the added-you notice.
extern const char kAddedYouText[];
constexpr std::size_t kAddedYouTextLength = 33;
constexpr int kAddedYouCodePage = 1251;  // Windows-1251, whatever the history's own

enum class EventTarget {
    None,            // the record only makes sure its contact exists
    RecordContact,   // the record's own contact
    Administrator,   // the "ICQ Admin" contact (number 1)
};

// Whose history gets the event of a record kind, and of which type.
struct EventRoute {
    EventTarget target = EventTarget::None;
    std::uint16_t type = 0;  // 0 message, 1 URL
};
EventRoute routeEvent(std::uint16_t kind);

// The event's blob (its text and one zero byte) written into `blob` in
// place of what it held, in the memory it already has: the import keeps one
// buffer for all its records. Empty for a record that makes no event.
void writeEventBlob(const HistoryRecord& record, std::vector<std::uint8_t>& blob);

struct EventPlan {
    EventTarget target = EventTarget::None;
    std::uint16_t type = 0;  // 0 message, 1 URL
    std::string text;        // may hold zero bytes; the blob is this and one more zero
};

// The route and the text of a record's event, as one value.
EventPlan planEvent(const HistoryRecord& record);

// A URL record's text is description, 0xFE, address: the description ends
// at the first 0xFE, the address begins after the last. A text without 0xFE
// is all address. Where the two parts lie in the text, so that the import
// copies them without making strings of them.
struct UrlParts {
    std::size_t descriptionLength = 0;  // the description: the text's first bytes
    std::size_t addressStart = 0;       // the address: from here to the end
};
UrlParts splitUrlText(const std::string& recordText);

// A URL record's text is description, 0xFE, address. The event text is the
// address, a zero, the description, a zero (so the blob ends in two zeros):
// the description ends at the first 0xFE, the address begins after the
// last. A text without 0xFE is all address.
std::string urlEventText(const std::string& recordText);

// Sent and read (6) for the owner's own messages, read (4) for the others.
std::uint32_t eventFlags(std::uint32_t direction);

// The event's blob: the text and one zero byte, however long the text.
std::vector<std::uint8_t> eventBlob(const std::string& text);

// The nick of a contact that the import creates.
std::string contactNick(std::int32_t number);

}  // namespace ledgerlift
