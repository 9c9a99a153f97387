// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// How one fuzzer input carries both files of a history: the index file's
// length (4 bytes, little-endian), the index file, then the data file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace icq_fuzz {

struct Split {
    std::vector<std::uint8_t> index, data;
};

inline Split split(const std::uint8_t* bytes, std::size_t size) {
    Split s;
    if (size < 4) {
        s.data.assign(bytes, bytes + size);
        return s;
    }
    std::size_t n = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::size_t>(bytes[3]) << 24;
    if (n > size - 4) n = size - 4;
    s.index.assign(bytes + 4, bytes + 4 + n);
    s.data.assign(bytes + 4 + n, bytes + size);
    return s;
}

inline std::vector<std::uint8_t> join(const std::vector<std::uint8_t>& index, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    const auto n = static_cast<std::uint32_t>(index.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), index.begin(), index.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace icq_fuzz
