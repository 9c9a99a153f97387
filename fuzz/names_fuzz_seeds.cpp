// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Writes the seed corpora of the name fuzzers: time_names/ (calendar times
// at the rollovers, in the layout FuzzedDataProvider reads) and folder_name/
// (identifiers of every type, forbidden characters, device names, dots).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// FuzzedDataProvider takes integers and booleans from the END of the input
// and strings from the front; a seed is therefore written as the front part
// (strings) followed by the reversed tail of integer bytes.
struct Seed {
    std::string front;
    std::vector<std::uint8_t> tail;  // in the order the provider reads them

    void flag(bool b) { tail.push_back(b ? 1 : 0); }
    // ConsumeIntegralInRange reads whole bytes, most significant first, until
    // the range is covered.
    void ranged(std::uint64_t offset, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) tail.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
    }
    // A random-length string: a backslash followed by another ends it.
    void text(const std::string& s) {
        for (char c : s) {
            front += c;
            if (c == '\\') front += c;
        }
        front += "\\n";
    }
    std::string bytes() const { return front + std::string(tail.rbegin(), tail.rend()); }
};

void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "names_fuzz_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A field in its plausible range [lo-1, hi+1]: flag true, then the offset.
void field(Seed& s, int value, int lo, int hi) {
    s.flag(true);
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo + 2);
    s.ranged(static_cast<std::uint64_t>(value - (lo - 1)), span > 0xFFFF ? 3 : span > 0xFF ? 2 : 1);
}

std::string timeSeed(int y, int mo, int d, int h, int mi, int s, const std::string& ext, const std::string& entry) {
    Seed seed;
    field(seed, y, 1601, 30827);
    field(seed, mo, 1, 12);
    field(seed, d, 1, 31);
    field(seed, h, 0, 23);
    field(seed, mi, 0, 59);
    field(seed, s, 0, 59);
    field(seed, 500, 0, 999);
    seed.text(ext);
    seed.front += entry;
    return seed.bytes();
}

std::string folderSeed(const std::string& protocol, int type, std::uint32_t number, const std::string& text) {
    Seed seed;
    seed.flag(true);  // the usual history folder
    seed.text(protocol);
    seed.ranged(static_cast<std::uint64_t>(type + 1), 1);
    for (int i = 0; i < 4; ++i) seed.tail.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    seed.front += text;
    return seed.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: names_fuzz_seeds TIME_FOLDER NAME_FOLDER\n");
        return 2;
    }
    const std::string timeDir = argv[1], nameDir = argv[2];
    const std::vector<std::string> times = {
        timeSeed(2004, 10, 21, 9, 5, 14, "png", "2004-10-21 09h05m14s"),
        timeSeed(2004, 12, 31, 23, 59, 59, "jpg", "1999-12-31 23h59m59s"),
        timeSeed(2000, 2, 28, 23, 59, 59, "gif", " -12"),
        timeSeed(1900 + 200, 2, 29, 0, 0, 0, "bmp", "+2001"),
        timeSeed(9999, 12, 31, 23, 59, 59, "png", "9999-12-31 23h59m59s.png"),
        timeSeed(30827, 12, 31, 23, 59, 59, "", ""),
        timeSeed(1601, 1, 1, 0, 0, 0, "jpeg", "abcd"),
        timeSeed(2001, 4, 30, 23, 59, 60, "png", "2001-04-30"),
        // Entries to order, one a line: stamped, equal, without a stamp, signed.
        timeSeed(2004, 10, 21, 9, 5, 14, "png",
                 "2004-10-21 09h05m14s\nabc\n2005-01-01 00h00m00s\n2004-10-21 09h05m14s\n-12\n2004-10-21 09h05m15s.png"),
    };
    for (std::size_t i = 0; i < times.size(); ++i) write(timeDir + "/seed-" + std::to_string(i + 1), times[i]);

    const std::vector<std::string> names = {
        folderSeed("ICQ", 3, 123456789u, ""),
        folderSeed("ICQ", 3, 0xFFFFFFFFu, ""),
        folderSeed("ICQ", 1, 0x1FFu, ""),
        folderSeed("ICQ", 2, 0x12345u, ""),
        folderSeed("JABBER", 4, 0, "someone@example.org/Home"),
        folderSeed("JABBER", 4, 0, "..\\..\\Windows"),
        folderSeed("MSN", 4, 0, "a\\b/c:d*e?f\"g<h>i|j\x01k"),
        folderSeed("IRC", 4, 0, ".."),
        folderSeed("IRC", 4, 0, ". ."),
        folderSeed("IRC", 4, 0, "com1.txt"),
        folderSeed("AUX", 4, 0, "nul"),
        folderSeed("..", 4, 0, "lpt9"),
        folderSeed("YAHOO", 0, 5, "ignored"),
        folderSeed("YAHOO", 4, 0, std::string(250, 'x')),
    };
    for (std::size_t i = 0; i < names.size(); ++i) write(nameDir + "/seed-" + std::to_string(i + 1), names[i]);
    return 0;
}
