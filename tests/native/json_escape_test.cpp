// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The JSON escaper shared by icqdump and the sandbox host, at the edges of
// each class of byte: what passes as it is, the five short escapes, and the
// bytes written as \u00XX (JSON's \b and \f are deliberately not used).
#include "common/json_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ByteCase {
    unsigned char byte;
    const char* written;
};

TEST(JsonEscape, EachByteAtTheEdgesOfItsClass) {
    const ByteCase cases[] = {
        {0x00, "\\u0000"}, {0x08, "\\u0008"}, {0x09, "\\t"},     {0x0a, "\\n"},     {0x0c, "\\u000c"},
        {0x0d, "\\r"},     {0x1f, "\\u001f"}, {0x20, " "},       {'"', "\\\""},     {'/', "/"},
        {'\\', "\\\\"},    {0x7e, "~"},       {0x7f, "\\u007f"}, {0x80, "\\u0080"}, {0xa0, "\\u00a0"},
        {0xff, "\\u00ff"},
    };
    for (const auto& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(common::jsonString(byte), std::string("\"") + c.written + "\"") << "byte " << int(c.byte);
    }
}

TEST(JsonEscape, AppendsToWhatIsThereAndKeepsEmbeddedNulBytes) {
    std::string out = "x:";
    const char bytes[] = {'a', '\0', 'b'};
    common::appendJsonString(out, bytes, sizeof bytes);
    common::appendJsonString(out, "", 0);
    EXPECT_EQ(out, "x:\"a\\u0000b\"\"\"");
}

}  // namespace
