// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Scenario files of the sandbox front end: one step per line, words split at
// blanks, "double quotes" around words with blanks (with \" \\ \n \t \xHH
// escapes), key=value options, and # starting a comment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

struct Step {
    int line = 0;
    std::string name;
    std::vector<std::string> args;               // positional words, in order
    std::map<std::string, std::string> options;  // key=value words

    std::optional<std::string> option(const std::string& key) const {
        auto it = options.find(key);
        if (it == options.end()) return std::nullopt;
        return it->second;
    }
};

struct Scenario {
    std::vector<Step> steps;
    std::string error;  // empty when the text parsed
    int errorLine = 0;
};

Scenario parseScenario(const std::string& text);

// Numbers in scenario words: decimal, 0x hexadecimal, or negative decimal.
bool parseNumber(const std::string& word, long long* out);

}  // namespace sandbox
