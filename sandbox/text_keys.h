// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Hashing and comparison of names (services, modules, settings) for the
// host's lookup tables. They compare bytes themselves: std::less and
// std::equal_to on strings call the C library's memcmp, which is Wine's
// msvcrt here and compares byte by byte, and a long import looks names up a
// few million times a second. The order is memcmp's (bytes as unsigned
// char, then the shorter first), so ordered tables keep their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace sandbox {

inline int compareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    // Eight bytes at a time while they are equal (fixed-size copies compile
    // to plain loads), then the first byte that differs decides.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

struct TextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareText(a, b) < 0; }
};

struct TextEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        return a.size() == b.size() && compareText(a, b) == 0;
    }
};

struct TextHash {
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

}  // namespace sandbox
