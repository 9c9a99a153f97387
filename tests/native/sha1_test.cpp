// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The history store's SHA-1: the published vectors, the error results of the
// reset / add / finish calls, and agreement with OpenSSL (the oracle) over
// every short length and large buffers fed in uneven pieces.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "facetrove/sha1.h"

using namespace facetrove;

namespace {

std::string hex(const std::uint8_t* d, std::size_t n = kSha1DigestSize) {
    std::string s;
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string ours(const std::string& message) {
    std::uint8_t d[kSha1DigestSize];
    EXPECT_EQ(sha1Digest(bytesOf(message), message.size(), d), kSha1Success);
    return hex(d);
}

std::string openssl(const std::uint8_t* bytes, std::size_t length) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EXPECT_EQ(EVP_Digest(bytes, length, d, &n, EVP_sha1(), nullptr), 1);
    EXPECT_EQ(n, kSha1DigestSize);
    return hex(d, n);
}

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(gen());
    return v;
}

TEST(Sha1, PublishedVectors) {
    std::string rfc3174Fourth;
    for (int i = 0; i < 80; ++i) rfc3174Fourth += "01234567";
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {rfc3174Fourth, "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
    };
    for (const auto& c : cases) EXPECT_EQ(ours(c.message), c.digest) << "message of " << c.message.size() << " bytes";
}

TEST(Sha1, MillionAFedOneByteAtATime) {
    Sha1Context ctx;
    ASSERT_EQ(sha1Reset(&ctx), kSha1Success);
    const std::uint8_t a = 'a';
    // One check after the loop: the first call that failed, if any.
    int firstFailure = -1, result = kSha1Success;
    for (int i = 0; i < 1000000; ++i) {
        const int r = sha1AddBytes(&ctx, &a, 1);
        if (r != kSha1Success && firstFailure < 0) {
            firstFailure = i;
            result = r;
        }
    }
    ASSERT_EQ(firstFailure, -1) << "byte " << firstFailure << " gave " << result;
    std::uint8_t d[kSha1DigestSize];
    ASSERT_EQ(sha1Finish(&ctx, d), kSha1Success);
    EXPECT_EQ(hex(d), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, MissingArgumentsAreReported) {
    Sha1Context ctx;
    std::uint8_t d[kSha1DigestSize];
    const std::uint8_t byte = 'x';
    EXPECT_EQ(sha1Reset(nullptr), kSha1Null);
    ASSERT_EQ(sha1Reset(&ctx), kSha1Success);
    EXPECT_EQ(sha1AddBytes(nullptr, &byte, 1), kSha1Null);
    EXPECT_EQ(sha1AddBytes(&ctx, nullptr, 1), kSha1Null);
    EXPECT_EQ(sha1AddBytes(&ctx, nullptr, 0), kSha1Success) << "adding nothing is no error";
    EXPECT_EQ(sha1Finish(nullptr, d), kSha1Null);
    EXPECT_EQ(sha1Finish(&ctx, nullptr), kSha1Null);
    EXPECT_EQ(sha1Digest(nullptr, 1, d), kSha1Null);
    // None of it disturbed the context: it still digests the empty message.
    ASSERT_EQ(sha1Finish(&ctx, d), kSha1Success);
    EXPECT_EQ(hex(d), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, BytesAfterFinishAreAStateError) {
    Sha1Context ctx;
    std::uint8_t d[kSha1DigestSize], again[kSha1DigestSize];
    sha1Reset(&ctx);
    sha1AddBytes(&ctx, bytesOf("abc"), 3);
    ASSERT_EQ(sha1Finish(&ctx, d), kSha1Success);
    ASSERT_EQ(sha1Finish(&ctx, again), kSha1Success) << "finishing twice gives the digest again";
    EXPECT_EQ(hex(again), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1AddBytes(&ctx, bytesOf("d"), 1), kSha1StateError);
    EXPECT_EQ(sha1Finish(&ctx, d), kSha1StateError) << "a misused context stays failed";
    // A reset starts afresh.
    ASSERT_EQ(sha1Reset(&ctx), kSha1Success);
    sha1AddBytes(&ctx, bytesOf("abc"), 3);
    ASSERT_EQ(sha1Finish(&ctx, d), kSha1Success);
    EXPECT_EQ(hex(d), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, InputPastTwoToTheSixtyFourBitsFailsTheContext) {
    // Nobody can feed 2^61 bytes in a test; stand the counter just below the
    // limit instead (the count of buffered bytes agrees with it: 2^61 - 2 is
    // 62 modulo 64).
    Sha1Context ctx;
    sha1Reset(&ctx);
    ctx.lengthBits = ~std::uint64_t{0} - 15;  // 2^61 - 2 bytes
    ctx.pendingCount = 62;
    const std::uint8_t two[2] = {1, 2};
    std::uint8_t d[kSha1DigestSize];
    EXPECT_EQ(sha1AddBytes(&ctx, two, 1), kSha1Success) << "2^64 - 8 bits still fit";
    EXPECT_EQ(sha1AddBytes(&ctx, two, 0), kSha1Success);
    EXPECT_EQ(sha1AddBytes(&ctx, two, 1), kSha1InputTooLong);
    EXPECT_EQ(sha1AddBytes(&ctx, two, 1), kSha1InputTooLong);
    EXPECT_EQ(sha1Finish(&ctx, d), kSha1InputTooLong);

    sha1Reset(&ctx);
    ctx.lengthBits = 8;
    ctx.pendingCount = 1;
    EXPECT_EQ(sha1AddBytes(&ctx, two, SIZE_MAX), kSha1InputTooLong) << "refused before a byte is read";
}

TEST(Sha1, AgreesWithOpenSslOnEveryLengthUpTo4096) {
    const auto data = randomBytes(4096, 1);
    for (std::size_t n = 0; n <= data.size(); ++n) {
        std::uint8_t d[kSha1DigestSize];
        ASSERT_EQ(sha1Digest(data.data(), n, d), kSha1Success);
        ASSERT_EQ(hex(d), openssl(data.data(), n)) << "length " << n;
        // The same bytes in two pieces, split where a block boundary is
        // straddled differently for each length.
        Sha1Context ctx;
        sha1Reset(&ctx);
        const std::size_t cut = (n * 7) % (n + 1);
        sha1AddBytes(&ctx, data.data(), cut);
        sha1AddBytes(&ctx, data.data() + cut, n - cut);
        ASSERT_EQ(sha1Finish(&ctx, d), kSha1Success);
        ASSERT_EQ(hex(d), openssl(data.data(), n)) << "length " << n << " cut at " << cut;
    }
}

TEST(Sha1, AgreesWithOpenSslOnLargeBuffersFedInUnevenPieces) {
    const std::size_t sizes[] = {1u << 20, (3u << 20) + 37, (8u << 20) - 1};
    std::uint32_t seed = 7;
    for (std::size_t size : sizes) {
        const auto data = randomBytes(size, seed++);
        std::mt19937 gen(seed);
        Sha1Context ctx;
        sha1Reset(&ctx);
        std::size_t at = 0;
        while (at < size) {
            // Mostly odd small pieces, now and then a piece of many blocks.
            std::size_t piece = gen() % 8 == 0 ? gen() % 70000 : gen() % 131;
            piece = std::min(piece, size - at);
            ASSERT_EQ(sha1AddBytes(&ctx, data.data() + at, piece), kSha1Success);
            at += piece;
        }
        std::uint8_t d[kSha1DigestSize];
        ASSERT_EQ(sha1Finish(&ctx, d), kSha1Success);
        EXPECT_EQ(hex(d), openssl(data.data(), size)) << size << " bytes";
    }
}

}  // namespace
