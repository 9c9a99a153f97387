// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Writes a large ICQCorp 98 history for the reading and icqdump figures:
//   make_icq_history RECORDS CONTACTS BASE   (writes BASE.dat and BASE.idx)
// The same shape as plugin_bench's import runs: messages of about forty
// bytes spread round-robin over the numbers 1..CONTACTS, then the ending entry.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "icq_fixture.h"

int main(int argc, char** argv) {
    if (argc != 4 || std::atol(argv[1]) <= 0 || std::atol(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: make_icq_history RECORDS CONTACTS BASE\n");
        return 2;
    }
    const long records = std::atol(argv[1]), contacts = std::atol(argv[2]);
    const std::string base = argv[3];
    icq_fixture::History h;
    for (long i = 0; i < records; ++i)
        h.add({icq_fixture::kMessage, static_cast<std::int32_t>(1 + i % contacts),
               "a message of some forty bytes, as most are", 0, static_cast<std::uint32_t>(1000000 + i)});
    h.end();
    if (!h.write(base + ".dat", base + ".idx")) {
        std::fprintf(stderr, "make_icq_history: cannot write %s.dat or %s.idx\n", base.c_str(), base.c_str());
        return 1;
    }
    return 0;
}
