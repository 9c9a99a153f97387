// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The client's network-library services that the plug-ins use: Base64
// encoding ("Netlib/Base64Encode"), with which the avatar store turns a
// digest into its index text.
#include <cstddef>
#include <cstdint>

#include "host/host_names.h"
#include "host/host_records.h"
#include "sandbox/host.h"
#include "sandbox/services.h"

namespace sandbox {
namespace {

// Standard Base64 (RFC 4648, with padding) of `length` bytes into `out`,
// ended by a zero byte. Nothing is written unless all of it fits in `size`.
bool encodeBase64(const std::uint8_t* in, std::size_t length, char* out, std::size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t needed = (length + 2) / 3 * 4 + 1;
    if (needed > size) return false;
    std::size_t o = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t left = length - i;
        const std::uint32_t group = static_cast<std::uint32_t>(in[i]) << 16 |
                                    (left > 1 ? static_cast<std::uint32_t>(in[i + 1]) << 8 : 0) |
                                    (left > 2 ? in[i + 2] : 0);
        out[o++] = alphabet[group >> 18 & 63];
        out[o++] = alphabet[group >> 12 & 63];
        out[o++] = left > 1 ? alphabet[group >> 6 & 63] : '=';
        out[o++] = left > 2 ? alphabet[group & 63] : '=';
    }
    out[o] = '\0';
    return true;
}

}  // namespace

void installNetlibServices(Host& h) {
    // wParam 0, lParam the request. Returns the output buffer on success, 0
    // when the request is missing or malformed or the text (with its
    // terminator) does not fit the output size.
    h.provide(host::names::kBase64Encode, [](WParam, LParam l) -> Result {
        auto* r = reinterpret_cast<const host::Base64Request*>(l);
        if (!r || !r->output || r->outputSize <= 0 || r->inputLength < 0 || (!r->input && r->inputLength > 0))
            return 0;
        if (!encodeBase64(r->input, static_cast<std::size_t>(r->inputLength), r->output,
                          static_cast<std::size_t>(r->outputSize)))
            return 0;
        return reinterpret_cast<Result>(r->output);
    });
}

}  // namespace sandbox
