// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "ledgerlift/icq_events.h"

namespace ledgerlift {

const char kAddedYouText[] =
    "\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC"  // пользователь
    " \xE4\xEE\xE1\xE0\xE2\xE8\xEB"                      // добавил
    " \xE2\xE0\xF1"                                      // вас
    " \xE2"                                              // в
    " \xF1\xEF\xE8\xF1\xEE\xEA";                         // список
static_assert(sizeof kAddedYouText == kAddedYouTextLength + 1, "33 bytes and the terminator");

namespace {

void append(std::vector<std::uint8_t>& out, const char* bytes, std::size_t n) {
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + n);
}

// Address, zero, description, zero.
void appendUrlEvent(const std::string& recordText, std::vector<std::uint8_t>& out) {
    const UrlParts parts = splitUrlText(recordText);
    append(out, recordText.data() + parts.addressStart, recordText.size() - parts.addressStart);
    out.push_back(0);
    append(out, recordText.data(), parts.descriptionLength);
    out.push_back(0);
}

}  // namespace

UrlParts splitUrlText(const std::string& recordText) {
    const char mark = static_cast<char>(0xFE);
    const auto first = recordText.find(mark);
    if (first == std::string::npos) return {0, 0};
    return {first, recordText.rfind(mark) + 1};
}

std::string urlEventText(const std::string& recordText) {
    std::vector<std::uint8_t> out;
    appendUrlEvent(recordText, out);
    return std::string(out.begin(), out.end());
}

EventRoute routeEvent(std::uint16_t kind) {
    switch (kind) {
    case kKindMessage: return {EventTarget::RecordContact, 0};
    case kKindUrl: return {EventTarget::RecordContact, 1};
    case kKindAddedYou: return {EventTarget::RecordContact, 0};
    case kKindAdministrator: return {EventTarget::Administrator, 0};
    default: return {};
    }
}

void writeEventBlob(const HistoryRecord& record, std::vector<std::uint8_t>& blob) {
    blob.clear();
    switch (record.kind) {
    case kKindMessage:
    case kKindAdministrator: append(blob, record.text.data(), record.text.size()); break;
    case kKindUrl: appendUrlEvent(record.text, blob); break;
    case kKindAddedYou: append(blob, kAddedYouText, kAddedYouTextLength); break;
    default: return;
    }
    blob.push_back(0);
}

EventPlan planEvent(const HistoryRecord& record) {
    const EventRoute route = routeEvent(record.kind);
    EventPlan p;
    p.target = route.target;
    p.type = route.type;
    if (route.target == EventTarget::None) return p;
    std::vector<std::uint8_t> blob;
    writeEventBlob(record, blob);
    p.text.assign(blob.begin(), blob.end() - 1);
    return p;
}

std::uint32_t eventFlags(std::uint32_t direction) { return direction == 1 ? 6 : 4; }

std::vector<std::uint8_t> eventBlob(const std::string& text) {
    std::vector<std::uint8_t> blob(text.begin(), text.end());
    blob.push_back(0);
    return blob;
}

std::string contactNick(std::int32_t number) {
    return number == kAdministratorNumber ? "ICQ Admin" : std::to_string(number);
}

}  // namespace ledgerlift
