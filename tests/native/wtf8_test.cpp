// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Windows names as icqdump carries them: UTF-16 to WTF-8 and back without
// loss, a surrogate without its partner included.
#include <gtest/gtest.h>

#include <string>

#include "ledgerlift/wtf8.h"

using namespace ledgerlift;

namespace {

TEST(Wtf8, EveryWindowsNameComesBackUnchanged) {
    struct Case {
        std::u16string wide;
        std::string bytes;
    } cases[] = {
        {u"C:\\db\\user.dat", "C:\\db\\user.dat"},
        {u"\u043a\u0438\u0440", "\xD0\xBA\xD0\xB8\xD1\x80"},                // кир
        {u"\u65e5\u672c\u8a9e", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // 日本語
        {u"\u00e9\u0800\uffff", "\xC3\xA9\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},                              // a pair: one character
        {std::u16string(1, u'\xD83D'), "\xED\xA0\xBD"},                   // a high surrogate alone
        {std::u16string(1, u'\xDE00') + u"x", "\xED\xB8\x80x"},           // a low one alone
        {u"a" + std::u16string(1, u'\xDE00') + std::u16string(1, u'\xD83D'), "a\xED\xB8\x80\xED\xA0\xBD"},  // reversed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wtf8FromUtf16(c.wide), c.bytes) << c.bytes;
        EXPECT_EQ(utf16FromWtf8(c.bytes), c.wide) << c.bytes;
    }
}

TEST(Wtf8, BytesThatAreNotWtf8BecomeReplacementCharacters) {
    const std::u16string r(1, u'\xFFFD');
    struct Case {
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"\x80", r},
        {"a\xC0\xAF", u"a" + r + r},               // an overlong slash
        {"\xE0\x80\xAF", r + r + r},               // overlong in three bytes
        {"\xD0", r},                               // cut short
        {"\xF4\x90\x80\x80", r + r + r + r},       // past U+10FFFF
        {"\xED\xA0\xBD\xED\xB8\x80", r + r + r + std::u16string(1, u'\xDE00')},  // a pair as two halves
    };
    for (const auto& c : cases) EXPECT_EQ(utf16FromWtf8(c.bytes), c.wide) << testing::PrintToString(c.bytes);
}

}  // namespace
