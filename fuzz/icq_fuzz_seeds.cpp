// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Writes the fuzzer's seed corpus: small valid histories made by the
// fixture writer, each packed as one fuzzer input (icq_fuzz_input.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/icq_fuzz_input.h"
#include "icq_fixture.h"

using namespace icq_fixture;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icq_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    int n = 0;
    auto seed = [&](const History& h) {
        const std::string path = folder + "/seed-" + std::to_string(++n) + ".bin";
        if (!writeFile(path, icq_fuzz::join(h.index(), h.data()))) {
            std::fprintf(stderr, "icq_fuzz_seeds: cannot write %s\n", path.c_str());
            std::exit(1);
        }
    };
    seed(historyOf(sampleRecords()));
    seed(historyOf({{kMessage, 42, "hi", 1, 1000}}));
    seed(historyOf({{kUrl, 7, "see\xFEone\xFEtwo", 0, 5}}, false));
    seed(historyOf({{kAdministrator, 5, "admin", 0, 9}, {kAddedYou, 5, "", 0, 10}}));
    Record odd{kMessage, 9, "no zero", 0, 3};
    odd.terminated = false;
    History gaps;
    gaps.dataBytes({0xEE, 0xEE, 0xEE});
    const auto a = gaps.append(odd);
    gaps.dataBytes({0xEE});
    const auto b = gaps.append({3, 10001, "", 0, 0});
    gaps.entry(b, 7);
    gaps.entry(a);
    gaps.entry(a);
    gaps.end();
    seed(gaps);
    seed(History());
    return 0;
}
