// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The history index's value for a picture: the Base64 text of the SHA-1
// digest of its bytes, encoded by the host as the plug-in has it encoded.
// For tests that link the avatar plug-in's neutral core.
#pragma once

#include <cstdint>
#include <string>

#include "facetrove/sha1.h"
#include "host/host_names.h"
#include "host/host_records.h"
#include "sandbox/host.h"

namespace testing_support {

inline std::string digestText(const std::string& bytes) {
    std::uint8_t digest[facetrove::kSha1DigestSize];
    facetrove::sha1Digest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), digest);
    char text[40] = {};
    host::Base64Request r{text, sizeof text, digest, static_cast<std::int32_t>(facetrove::kSha1DigestSize)};
    sandbox::Host::get().call(host::names::kBase64Encode, 0, &r);
    return text;
}

}  // namespace testing_support
