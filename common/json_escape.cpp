// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "common/json_escape.h"

namespace common {

void appendJsonString(std::string& out, const void* data, std::size_t size) {
    static const char kHex[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    out.reserve(out.size() + size + 2);
    out += '"';
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(escape, sizeof escape);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

}  // namespace common
