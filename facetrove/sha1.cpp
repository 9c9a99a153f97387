// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/sha1.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace facetrove {
namespace {

inline std::uint32_t rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline std::uint32_t loadBigEndian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

inline void storeBigEndian(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The 80 rounds, unrolled: the message schedule lives in a ring of 16 words,
// and the five working variables rotate their roles instead of being moved.
#define SHA1_LOAD(i) (w[i] = loadBigEndian(block + 4 * (i)))
#define SHA1_NEXT(i) \
    (w[(i)&15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define SHA1_CHOOSE(a, b, c, d, e, x) \
    e += rol(a, 5) + (d ^ (b & (c ^ d))) + (x) + 0x5A827999u; \
    b = rol(b, 30);
#define SHA1_PARITY(a, b, c, d, e, x, k) \
    e += rol(a, 5) + (b ^ c ^ d) + (x) + (k); \
    b = rol(b, 30);
#define SHA1_MAJORITY(a, b, c, d, e, x) \
    e += rol(a, 5) + (b & c) + (d & (b ^ c)) + (x) + 0x8F1BBCDCu; \
    b = rol(b, 30);

void compressBlocks(std::uint32_t state[5], const std::uint8_t* block, std::size_t count) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (; count; --count, block += kSha1BlockSize) {
        std::uint32_t w[16];
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;

#define CH(a, b, c, d, e, x) SHA1_CHOOSE(a, b, c, d, e, x)
#define P2(a, b, c, d, e, x) SHA1_PARITY(a, b, c, d, e, x, 0x6ED9EBA1u)
#define MJ(a, b, c, d, e, x) SHA1_MAJORITY(a, b, c, d, e, x)
#define P4(a, b, c, d, e, x) SHA1_PARITY(a, b, c, d, e, x, 0xCA62C1D6u)
#define ROUNDS5(R, W, i)            \
    R(a, b, c, d, e, W(i))          \
    R(e, a, b, c, d, W((i) + 1))    \
    R(d, e, a, b, c, W((i) + 2))    \
    R(c, d, e, a, b, W((i) + 3))    \
    R(b, c, d, e, a, W((i) + 4))

        ROUNDS5(CH, SHA1_LOAD, 0)
        ROUNDS5(CH, SHA1_LOAD, 5)
        ROUNDS5(CH, SHA1_LOAD, 10)
        CH(a, b, c, d, e, SHA1_LOAD(15))
        CH(e, a, b, c, d, SHA1_NEXT(16))
        CH(d, e, a, b, c, SHA1_NEXT(17))
        CH(c, d, e, a, b, SHA1_NEXT(18))
        CH(b, c, d, e, a, SHA1_NEXT(19))

        ROUNDS5(P2, SHA1_NEXT, 20)
        ROUNDS5(P2, SHA1_NEXT, 25)
        ROUNDS5(P2, SHA1_NEXT, 30)
        ROUNDS5(P2, SHA1_NEXT, 35)

        ROUNDS5(MJ, SHA1_NEXT, 40)
        ROUNDS5(MJ, SHA1_NEXT, 45)
        ROUNDS5(MJ, SHA1_NEXT, 50)
        ROUNDS5(MJ, SHA1_NEXT, 55)

        ROUNDS5(P4, SHA1_NEXT, 60)
        ROUNDS5(P4, SHA1_NEXT, 65)
        ROUNDS5(P4, SHA1_NEXT, 70)
        ROUNDS5(P4, SHA1_NEXT, 75)

#undef ROUNDS5
#undef P4
#undef MJ
#undef P2
#undef CH

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
}

#undef SHA1_MAJORITY
#undef SHA1_PARITY
#undef SHA1_CHOOSE
#undef SHA1_NEXT
#undef SHA1_LOAD

}  // namespace

int sha1Reset(Sha1Context* context) {
    if (!context) return kSha1Null;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xC3D2E1F0u;
    context->lengthBits = 0;
    std::memset(context->pending, 0, sizeof context->pending);
    context->pendingCount = 0;
    context->finished = false;
    context->failure = kSha1Success;
    return kSha1Success;
}

int sha1AddBytes(Sha1Context* context, const std::uint8_t* bytes, std::size_t length) {
    if (!length) return kSha1Success;
    if (!context || !bytes) return kSha1Null;
    if (context->failure != kSha1Success) return context->failure;
    if (context->finished) return context->failure = kSha1StateError;

    // The message may hold at most 2^64 - 1 bits; refuse before taking any byte.
    const std::uint64_t room = (std::numeric_limits<std::uint64_t>::max() - context->lengthBits) / 8;
    if (static_cast<std::uint64_t>(length) > room) return context->failure = kSha1InputTooLong;
    context->lengthBits += static_cast<std::uint64_t>(length) * 8;

    if (context->pendingCount) {
        const std::size_t take = std::min<std::size_t>(length, kSha1BlockSize - context->pendingCount);
        std::memcpy(context->pending + context->pendingCount, bytes, take);
        context->pendingCount += static_cast<std::uint32_t>(take);
        bytes += take;
        length -= take;
        if (context->pendingCount < kSha1BlockSize) return kSha1Success;
        compressBlocks(context->state, context->pending, 1);
        context->pendingCount = 0;
    }
    // Whole blocks straight from the caller's bytes.
    const std::size_t whole = length / kSha1BlockSize;
    if (whole) {
        compressBlocks(context->state, bytes, whole);
        bytes += whole * kSha1BlockSize;
        length -= whole * kSha1BlockSize;
    }
    if (length) {
        std::memcpy(context->pending, bytes, length);
        context->pendingCount = static_cast<std::uint32_t>(length);
    }
    return kSha1Success;
}

int sha1Finish(Sha1Context* context, std::uint8_t digest[kSha1DigestSize]) {
    if (!context || !digest) return kSha1Null;
    if (context->failure != kSha1Success) return context->failure;
    if (!context->finished) {
        std::uint8_t* p = context->pending;
        std::uint32_t n = context->pendingCount;
        p[n++] = 0x80;
        if (n > kSha1BlockSize - 8) {
            std::memset(p + n, 0, kSha1BlockSize - n);
            compressBlocks(context->state, p, 1);
            n = 0;
        }
        std::memset(p + n, 0, kSha1BlockSize - 8 - n);
        storeBigEndian(p + 56, static_cast<std::uint32_t>(context->lengthBits >> 32));
        storeBigEndian(p + 60, static_cast<std::uint32_t>(context->lengthBits));
        compressBlocks(context->state, p, 1);
        // The message is gone; only the state (the digest) stays.
        std::memset(p, 0, kSha1BlockSize);
        context->pendingCount = 0;
        context->lengthBits = 0;
        context->finished = true;
    }
    for (int i = 0; i < 5; ++i) storeBigEndian(digest + 4 * i, context->state[i]);
    return kSha1Success;
}

int sha1Digest(const std::uint8_t* bytes, std::size_t length, std::uint8_t digest[kSha1DigestSize]) {
    Sha1Context context;
    sha1Reset(&context);
    const int added = sha1AddBytes(&context, bytes, length);
    if (added != kSha1Success) return added;
    return sha1Finish(&context, digest);
}

}  // namespace facetrove
