// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The host's "Netlib/Base64Encode": standard Base64 with padding and a
// terminating zero, never written past the output size; a SHA-1 digest
// becomes the 28-character text that indexes the avatar history.
#include <cstring>
#include <string>

#include "facetrove/sha1.h"
#include "host/host_records.h"
#include "support.h"

using namespace testing_support;

namespace {

class Base64 : public SandboxTest {
protected:
    // Calls the service as a plug-in does; returns its result.
    host::Result encode(const void* input, int length, char* output, int size) {
        host::Base64Request r{output, size, static_cast<const std::uint8_t*>(input), length};
        return host().link()->callService(host::names::kBase64Encode, 0, reinterpret_cast<host::LParam>(&r));
    }
};

TEST_F(Base64, Rfc4648Vectors) {
    struct Case {
        std::string input;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf\x00", 4), "+/+/AA=="},  // the last two letters and a zero byte
    };
    for (const auto& c : cases) {
        char out[40];
        std::memset(out, '#', sizeof out);
        EXPECT_NE(encode(c.input.data(), static_cast<int>(c.input.size()), out, sizeof out), 0) << c.text;
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(Base64, DigestTextIs28CharactersEndingInPadding) {
    std::uint8_t digest[facetrove::kSha1DigestSize];
    ASSERT_EQ(facetrove::sha1Digest(reinterpret_cast<const std::uint8_t*>("abc"), 3, digest), 0);
    char text[40];  // the store's buffer
    ASSERT_NE(encode(digest, sizeof digest, text, sizeof text), 0);
    EXPECT_EQ(std::strlen(text), 28u);
    EXPECT_EQ(text[27], '=');
    EXPECT_STREQ(text, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

TEST_F(Base64, TooSmallOrMalformedRequestsFailWithoutWriting) {
    const char input[] = "foobar";  // "Zm9vYmFy" and the terminator: 9 bytes
    char out[16];

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(encode(input, 6, out, 8), 0) << "no room for the terminator";
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#')) << "nothing written";

    std::memset(out, '#', sizeof out);
    EXPECT_NE(encode(input, 6, out, 9), 0) << "exactly enough";
    EXPECT_STREQ(out, "Zm9vYmFy");
    EXPECT_EQ(out[9], '#');

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(encode(input, 6, out, 0), 0);
    EXPECT_EQ(encode(input, -1, out, sizeof out), 0);
    EXPECT_EQ(encode(nullptr, 3, out, sizeof out), 0);
    EXPECT_EQ(encode(input, 3, nullptr, sizeof out), 0);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
    EXPECT_EQ(host().link()->callService(host::names::kBase64Encode, 0, 0), 0) << "no request";
}

}  // namespace
