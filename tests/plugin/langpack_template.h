// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A language-pack template of docs/ as the client's language-pack format
// has it: header lines, then "[English]" lines each followed by its
// translation line; ";" comments and empty lines may stand between entries.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/langpack.h"

namespace testing_support {

struct LangpackTemplate {
    std::vector<std::string> header;    // lines before the first text
    std::vector<std::string> texts;     // the bracketed English texts, in order
    std::vector<std::string> problems;  // lines that break the format
    std::string raw;
};

inline LangpackTemplate readLangpackTemplate(const std::string& path) {
    LangpackTemplate t;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        t.problems.push_back("cannot read " + path);
        return t;
    }
    std::stringstream s;
    s << in.rdbuf();
    t.raw = s.str();
    std::istringstream lines(t.raw);
    std::string line, pending;
    int number = 0;
    bool inEntries = false, awaiting = false;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool bracketed = line.size() >= 2 && line.front() == '[' && line.back() == ']';
        if (awaiting) {
            if (line.empty() || line[0] == ';' || bracketed)
                t.problems.push_back("line " + std::to_string(number) + ": no translation line after [" + pending + "]");
            awaiting = false;
            if (!bracketed) continue;
        }
        if (bracketed) {
            inEntries = true;
            pending = line.substr(1, line.size() - 2);
            t.texts.push_back(pending);
            awaiting = true;
        } else if (!inEntries) {
            if (!line.empty() && line[0] != ';') t.header.push_back(line);
        } else if (!line.empty() && line[0] != ';') {
            t.problems.push_back("line " + std::to_string(number) + ": stray line \"" + line + "\"");
        }
    }
    if (awaiting) t.problems.push_back("no translation line after [" + pending + "]");
    if (!t.raw.empty() && t.raw.back() != '\n') t.problems.push_back("no line end after the last line");
    return t;
}

// The template has the client's format: no broken line, the header, every
// text once, and every entry taken by the client's own reader.
inline void expectTheClientsFormat(const LangpackTemplate& t) {
    EXPECT_THAT(t.problems, ::testing::IsEmpty());
    ASSERT_FALSE(t.header.empty());
    EXPECT_EQ(t.header[0], "Miranda Language Pack Version 1");
    const std::set<std::string> unique(t.texts.begin(), t.texts.end());
    EXPECT_EQ(unique.size(), t.texts.size()) << "a text listed twice";
    sandbox::LangPack pack;
    ASSERT_TRUE(pack.loadText(t.raw));
    for (const auto& text : t.texts) EXPECT_NE(pack.find(text), nullptr) << text;
}

}  // namespace testing_support
