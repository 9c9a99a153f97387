// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the import makes of each record: event target, type and text, the
// URL split, flags, blobs and nicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledgerlift/icq_events.h"

using namespace ledgerlift;

namespace {

std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

TEST(IcqEvents, EachKindHasItsTargetTypeAndText) {
    const std::string addedYou = bytes(
        "\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC\x20\xE4\xEE\xE1\xE0\xE2\xE8\xEB\x20\xE2\xE0\xF1\x20\xE2\x20"
        "\xF1\xEF\xE8\xF1\xEE\xEA",
        33);
    struct Case {
        std::uint16_t kind;
        EventTarget target;
        std::uint16_t type;
        std::string text;
    } cases[] = {
        {1, EventTarget::RecordContact, 0, "a\xFE" "b"},
        {4, EventTarget::RecordContact, 1, bytes("b\0a\0", 4)},
        {12, EventTarget::RecordContact, 0, addedYou},
        {20, EventTarget::Administrator, 0, "a\xFE" "b"},
        {0, EventTarget::None, 0, ""},  {2, EventTarget::None, 0, ""},  {3, EventTarget::None, 0, ""},
        {5, EventTarget::None, 0, ""},  {11, EventTarget::None, 0, ""}, {13, EventTarget::None, 0, ""},
        {19, EventTarget::None, 0, ""}, {21, EventTarget::None, 0, ""}, {99, EventTarget::None, 0, ""},
        {0xFFFF, EventTarget::None, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        HistoryRecord r;
        r.kind = c.kind;
        r.number = 5;
        r.text = "a\xFE" "b";
        const EventPlan p = planEvent(r);
        EXPECT_EQ(p.target, c.target);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.text, c.text);
    }
}

TEST(IcqEvents, UrlTextBecomesAddressZeroDescriptionZero) {
    const std::pair<std::string, std::string> cases[] = {
        {"see\xFE" "two", bytes("two\0see\0", 8)},
        {"see\xFE" "one\xFE" "two", bytes("two\0see\0", 8)},  // description to the first mark, address after the last
        {"\xFE" "http://a", bytes("http://a\0\0", 10)},
        {"desc\xFE", bytes("\0desc\0", 6)},
        {"\xFE\xFE", bytes("\0\0", 2)},
        {"", bytes("\0\0", 2)},
        // No mark at all: the whole text is the address, nothing is lost.
        {"http://example.org", bytes("http://example.org\0\0", 20)},
    };
    for (const auto& [text, event] : cases) EXPECT_EQ(urlEventText(text), event) << text;
    // The blob: address, zero, description, zero, zero.
    const auto blob = eventBlob(urlEventText("see\xFE" "two"));
    EXPECT_EQ(std::string(blob.begin(), blob.end()), bytes("two\0see\0\0", 9));
    EXPECT_EQ(eventBlob(urlEventText("")), std::vector<std::uint8_t>(3, 0));
}

TEST(IcqEvents, BlobHoldsTheWholeTextAndOneZero) {
    for (std::size_t n : {0u, 3u, 4999u, 5000u, 65535u, 70000u}) {
        const std::string text(n, 'm');
        const auto blob = eventBlob(text);
        ASSERT_EQ(blob.size(), n + 1) << n;
        EXPECT_EQ(std::string(blob.begin(), blob.end() - 1), text);
        EXPECT_EQ(blob.back(), 0);
    }
}

TEST(IcqEvents, OneBufferHoldsEachRecordsBlobInTurn) {
    // The import writes every event's blob into one buffer: each blob is the
    // plan's text and one zero, nothing of the record before it remains, and
    // the buffer's memory is used again, not made anew for every record.
    struct Case {
        std::uint16_t kind;
        std::string text;
    } cases[] = {
        {1, std::string(300, 'x')}, {4, "see\xFE" "two"}, {12, "own text"}, {20, "admin"},
        {1, ""},                    {3, "no event"},      {4, ""},          {1, "a\xFE" "b"},
    };
    std::vector<std::uint8_t> buffer;
    buffer.reserve(5000);
    const std::uint8_t* memory = buffer.data();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        HistoryRecord r;
        r.kind = k.kind;
        r.text = k.text;
        writeEventBlob(r, buffer);
        const EventPlan plan = planEvent(r);
        const auto expected = plan.target == EventTarget::None ? std::vector<std::uint8_t>() : eventBlob(plan.text);
        EXPECT_EQ(buffer, expected);
        EXPECT_EQ(routeEvent(k.kind).target, plan.target);
        EXPECT_EQ(routeEvent(k.kind).type, plan.type);
        EXPECT_EQ(buffer.data(), memory) << "the same memory";
    }
    // A text longer than the buffer grows it, and is kept whole.
    HistoryRecord longest;
    longest.kind = 1;
    longest.text.assign(65535, 'L');
    writeEventBlob(longest, buffer);
    ASSERT_EQ(buffer.size(), 65536u);
    EXPECT_EQ(buffer.back(), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end() - 1), longest.text);
}

TEST(IcqEvents, FlagsAndNicks) {
    EXPECT_EQ(eventFlags(1), 6u);
    for (std::uint32_t d : {0u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(eventFlags(d), 4u) << d;
    EXPECT_EQ(contactNick(1), "ICQ Admin");
    EXPECT_EQ(contactNick(0), "0");
    EXPECT_EQ(contactNick(10000), "10000");
    EXPECT_EQ(contactNick(-7), "-7");
}

}  // namespace
