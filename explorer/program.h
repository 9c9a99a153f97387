// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The interleaving explorer's programs: a seeded generator of random
// programs of client activity, written as sandbox scenarios (the steps of
// sandbox/explore_steps.cpp and the sandbox's own), so that every program,
// and the short one a failing program is shrunk to, can be played again by
// the sandbox alone. Plain C++: the same seed gives the same program on any
// machine (the interleavings of its threads still vary from run to run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace explorer {

// One line of a program. `kind` names the activity for the coverage report
// ("ack success", "apply format", "shutdown in flight"); lines of the
// set-up have kind "". `client`: an act of the user or the client (not of a
// protocol, not the program's own gates and waits), whose overlap with the
// protocols' work the campaign reports.
struct Line {
    std::string text;
    std::string kind;
    bool client = false;
};

struct Program {
    std::uint64_t seed = 0;
    std::string library;      // none, pictoforge, gated or png2dib
    std::vector<Line> setup;  // kept whole when a program is shrunk
    std::vector<Line> body;   // what shrinking takes lines from
    std::vector<Line> ending; // settle and check, or the shutdown in flight and the check

    std::string text() const;  // the scenario
    std::vector<std::string> kinds() const;
    // The line of the scenario text (1 = its first) of each client act.
    std::vector<int> clientLines() const;
};

Program generate(std::uint64_t seed);

// A small, fast generator of the program's random choices (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, n).
    unsigned below(unsigned n) { return n ? static_cast<unsigned>(next() % n) : 0; }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

}  // namespace explorer
