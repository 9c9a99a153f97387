// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/scenario_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using sandbox::parseScenario;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace sandbox {
// A step as its line reads, for a failed check.
void PrintTo(const Step& s, std::ostream* os) {
    *os << "line " << s.line << ": " << s.name << " " << ::testing::PrintToString(s.args);
}
}  // namespace sandbox

TEST(ScenarioParser, WordsQuotesOptionsAndComments) {
    const auto s = parseScenario(
        "# a comment\n"
        "\n"
        "contact bob proto=ICQ   # trailing comment\n"
        "setting @bob ICQ Nick text \"Bob \\\"B\\\" \\x41\"\n"
        "call Some/Service 0x10 -3 name=\"two words\"\n");
    ASSERT_THAT(s.error, IsEmpty());
    ASSERT_THAT(s.steps, SizeIs(3));
    EXPECT_EQ(s.steps[0].line, 3);
    EXPECT_EQ(s.steps[0].name, "contact");
    EXPECT_EQ(s.steps[0].args, (std::vector<std::string>{"bob"}));
    EXPECT_EQ(s.steps[0].option("proto"), "ICQ");
    EXPECT_EQ(s.steps[1].args.back(), "Bob \"B\" A");
    EXPECT_EQ(s.steps[2].option("name"), "two words");
    // A quoted word with "=" inside stays positional.
    EXPECT_EQ(parseScenario("echo \"a=b\"").steps[0].args, (std::vector<std::string>{"a=b"}));
}

TEST(ScenarioParser, ErrorsNameTheirLine) {
    struct Case {
        const char* text;
        int line;
        const char* error;
    } cases[] = {
        {"echo ok\necho \"open\n", 2, "unterminated quoted text"},
        {"echo \"\\xZZ\"", 1, "bad \\x escape (two hexadecimal digits expected)"},
    };
    for (const auto& c : cases) {
        const auto s = parseScenario(c.text);
        EXPECT_EQ(s.errorLine, c.line) << c.text;
        EXPECT_EQ(s.error, c.error);
        EXPECT_THAT(s.steps, IsEmpty());
    }
}

TEST(ScenarioParser, Numbers) {
    long long n = 0;
    EXPECT_TRUE(sandbox::parseNumber("0x7FFFFFF0", &n));
    EXPECT_EQ(n, 0x7FFFFFF0);
    EXPECT_TRUE(sandbox::parseNumber("-202", &n));
    EXPECT_EQ(n, -202);
    for (const char* bad : {"", "12a", "0x", "x1", "1 2"}) EXPECT_FALSE(sandbox::parseNumber(bad, &n)) << bad;
}
