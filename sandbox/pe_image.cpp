// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/pe_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sandbox {
namespace {

// Bounds-checked little-endian reads over the byte vector: a read past the end returns 0 and
// clears ok instead of failing at once, so parsing goes on with zeros and the caller checks ok a
// single time at the end.
struct Reader {
    const std::vector<std::uint8_t>& b;
    bool ok = true;
    std::uint32_t u32(std::size_t at) {
        if (at + 4 > b.size()) return ok = false, 0;
        // The fourth byte is widened to 32 bits before the 24-bit shift, so a byte of 0x80 or more
        // does not shift into the sign bit of a promoted int.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
    }
    std::uint16_t u16(std::size_t at) {
        if (at + 2 > b.size()) return ok = false, 0;
        return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
    }
    std::string str(std::size_t at) {
        std::string s;
        while (at < b.size() && b[at]) s += static_cast<char>(b[at++]);
        // With no terminator before the end, the characters read so far are still returned but ok
        // is cleared.
        if (at >= b.size()) ok = false;
        return s;
    }
};

struct Section {
    std::uint32_t va, vsize, raw, rawSize;
};

}  // namespace

bool readPeImage(const std::vector<std::uint8_t>& bytes, PeImage* out, std::string* error) {
    Reader r{bytes};
    // 64 bytes covers the DOS header up to the 32-bit offset of the PE header at 0x3c.
    if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return *error = "no MZ header", false;
    const std::uint32_t pe = r.u32(0x3c);
    if (r.u32(pe) != 0x00004550) return *error = "no PE signature", false;
    out->machine = r.u16(pe + 4);
    const std::uint16_t sections = r.u16(pe + 6);
    const std::uint16_t optSize = r.u16(pe + 20);
    out->dll = (r.u16(pe + 22) & 0x2000) != 0;
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const std::size_t opt = pe + 24;
    const std::uint16_t magic = r.u16(opt);
    std::size_t dirs;
    // The data directories start 96 bytes in for the 32-bit form (0x10b) and 112 for the 64-bit
    // form (0x20b), since the latter widens several fields before them.
    if (magic == 0x10b)
        dirs = opt + 96;
    else if (magic == 0x20b)
        dirs = opt + 112;
    else
        return *error = "unknown optional header", false;
    const bool wide = magic == 0x20b;
    // The 64-bit form keeps an 8-byte base at opt+24; the 32-bit form has a 4-byte base at opt+28.
    out->imageBase = wide ? r.u32(opt + 24) | static_cast<std::uint64_t>(r.u32(opt + 28)) << 32 : r.u32(opt + 28);
    // The same offsets in both forms of the optional header.
    out->imageSize = r.u32(opt + 56);
    // For example, major 5 and minor 1 give 501.
    out->osVersion = r.u16(opt + 40) * 100u + r.u16(opt + 42);
    out->subsystemVersion = r.u16(opt + 48) * 100u + r.u16(opt + 50);
    out->subsystem = r.u16(opt + 68);
    std::vector<Section> secs;
    // The section table starts after the declared optional-header size, not after the directories;
    // entries are 40 bytes long.
    const std::size_t secTable = opt + optSize;
    for (std::uint16_t i = 0; i < sections; ++i) {
        const std::size_t s = secTable + 40u * i;
        secs.push_back({r.u32(s + 12), r.u32(s + 8), r.u32(s + 20), r.u32(s + 16)});
    }
    // Maps an RVA through the first section covering it, sized by the larger of its virtual and
    // raw sizes. With va 0x1000 and raw 0x400, RVA 0x1010 gives 0x410. An RVA outside every
    // section clears ok and yields 0.
    auto fileOffset = [&](std::uint32_t rva) -> std::size_t {
        for (const auto& s : secs)
            if (rva >= s.va && rva < s.va + std::max(s.vsize, s.rawSize)) return s.raw + (rva - s.va);
        r.ok = false;
        return 0;
    };
    // Exports.
    const std::uint32_t expRva = r.u32(dirs);
    if (expRva) {
        const std::size_t e = fileOffset(expRva);
        // Offset 24 is the count of names and offset 32 the RVA of their RVA array; the loop stops
        // at the first failed read.
        const std::uint32_t count = r.u32(e + 24);
        const std::size_t names = fileOffset(r.u32(e + 32));
        for (std::uint32_t i = 0; i < count && r.ok; ++i) out->exports.push_back(r.str(fileOffset(r.u32(names + 4 * i))));
    }
    // The names behind one import lookup table: entries of the image's word
    // size, the top bit marking an ordinal, else the RVA of a hint and a name.
    auto functions = [&](std::uint32_t tableRva) {
        std::vector<std::string> names;
        const std::size_t entrySize = wide ? 8 : 4;
        for (std::size_t t = fileOffset(tableRva); r.ok; t += entrySize) {
            const std::uint64_t entry = wide ? (r.u32(t) | static_cast<std::uint64_t>(r.u32(t + 4)) << 32) : r.u32(t);
            if (entry == 0) break;
            const std::uint64_t ordinalFlag = wide ? 1ull << 63 : 1ull << 31;
            if (entry & ordinalFlag)
                names.push_back("#" + std::to_string(entry & 0xFFFF));
            else
                names.push_back(r.str(fileOffset(static_cast<std::uint32_t>(entry)) + 2));
        }
        return names;
    };
    // Imports: descriptors of 20 bytes (lookup table, time, chain, name, address table).
    const std::uint32_t impRva = r.u32(dirs + 8);
    if (impRva) {
        for (std::size_t d = fileOffset(impRva); r.ok; d += 20) {
            const std::uint32_t nameRva = r.u32(d + 12);
            if (!nameRva) break;
            const std::string dll = r.str(fileOffset(nameRva));
            out->imports.push_back(dll);
            // When the lookup-table RVA is 0, the address table at offset 16 is read instead.
            const std::uint32_t lookup = r.u32(d) ? r.u32(d) : r.u32(d + 16);
            out->importedFunctions.push_back({dll, functions(lookup), false});
        }
    }
    // Delay-loaded imports: descriptors of 32 bytes (attributes, name, module
    // handle, address table, name table, ...), RVAs in the current form.
    const std::uint32_t delayRva = r.u32(dirs + 13 * 8);
    if (delayRva) {
        for (std::size_t d = fileOffset(delayRva); r.ok; d += 32) {
            const std::uint32_t nameRva = r.u32(d + 4);
            if (!nameRva) break;
            out->importedFunctions.push_back({r.str(fileOffset(nameRva)), functions(r.u32(d + 16)), true});
        }
    }
    // A single test covers every bounds or mapping failure above.
    if (!r.ok) return *error = "truncated or damaged PE file", false;
    return true;
}

bool readPeFile(const std::string& path, PeImage* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return *error = "cannot open " + path, false;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readPeImage(bytes, out, error);
}

}  // namespace sandbox
