// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// SHA-1 (FIPS 180-1) of the avatar history store: the digest of an arrived
// avatar file, whose Base64 text indexes the history. Reset / add bytes /
// finish, in the manner of RFC 3174. Platform-neutral.
#pragma once

#include <cstddef>
#include <cstdint>

namespace facetrove {

constexpr std::size_t kSha1DigestSize = 20;
constexpr std::size_t kSha1BlockSize = 64;

// Results of the three calls.
enum Sha1Result : int {
    kSha1Success = 0,
    kSha1Null = 1,          // a required pointer was null
    kSha1InputTooLong = 2,  // more than 2^64 - 1 bits were added: the context has failed
    kSha1StateError = 3,    // bytes added after sha1Finish
};

// Plain state; initialise it with sha1Reset before use.
struct Sha1Context {
    std::uint32_t state[5];
    std::uint64_t lengthBits;        // message length so far, in bits
    std::uint8_t pending[kSha1BlockSize];  // the start of a block not yet complete
    std::uint32_t pendingCount;      // bytes held in `pending`, 0..63
    bool finished;                   // sha1Finish ran; only sha1Finish and sha1Reset may follow
    int failure;                     // kSha1Success, or the error that failed the context (until sha1Reset)
};

// Starts a new message. kSha1Null when `context` is null.
int sha1Reset(Sha1Context* context);

// Adds `length` bytes. Adding nothing always succeeds (even with null bytes).
// kSha1Null for a null context or null bytes (the context is not touched);
// kSha1StateError after sha1Finish and kSha1InputTooLong when the total would
// pass 2^64 - 1 bits: both fail the context until the next sha1Reset, and the
// bytes are not added.
int sha1AddBytes(Sha1Context* context, const std::uint8_t* bytes, std::size_t length);

// Pads the message and writes the 20-byte digest (big-endian words, the
// standard's order). May be called again: it writes the same digest.
// kSha1Null for null arguments; a failed context gives the error that failed
// it and no digest.
int sha1Finish(Sha1Context* context, std::uint8_t digest[kSha1DigestSize]);

// The digest of one buffer in a single call; same results as above.
int sha1Digest(const std::uint8_t* bytes, std::size_t length, std::uint8_t digest[kSha1DigestSize]);

}  // namespace facetrove
