// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Byte strings as JSON strings, for icqdump's lines and the sandbox host's
// state. The texts are single-byte strings in the host's code page: the quote
// and the backslash are escaped, tab, line feed and carriage return get their
// short escapes, and every other control byte and every byte from 0x7f up a
// \u00XX escape, so the output is plain ASCII and every byte reads back exactly.
#pragma once

#include <cstddef>
#include <string>

namespace common {

// Appends the bytes, quoted and escaped, to `out`.
void appendJsonString(std::string& out, const void* data, std::size_t size);

inline std::string jsonString(const void* data, std::size_t size) {
    std::string out;
    appendJsonString(out, data, size);
    return out;
}

inline std::string jsonString(const std::string& bytes) { return jsonString(bytes.data(), bytes.size()); }

}  // namespace common
