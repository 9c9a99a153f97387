// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The language-pack template that ships in Docs/ (docs/langpack_Ledgerlift.txt)
// against the plug-in itself: the plug-in is driven through every place that
// translates a text (the menu, the import's end, a cancel, each way an
// import fails, the refresh), and every text it looks up must be in the
// template. The template carries nothing else, and the sandbox's language
// pack reader takes it.
#include <functional>
#include <set>

#include "langpack_template.h"
#include "ledgerlift_test_support.h"
#include "sandbox/heap_calls.h"
#include "sandbox/progress_dialog.h"

using namespace ledgerlift_test;
using testing_support::expectTheClientsFormat;
using testing_support::readLangpackTemplate;

namespace {

TEST(LedgerliftLangpackTemplate, HasTheClientsFormat) {
    expectTheClientsFormat(readLangpackTemplate(LANGPACK_TEMPLATE));
}

class LedgerliftLangpack : public LedgerliftTest {};

TEST_F(LedgerliftLangpack, EveryTextThePluginTranslatesIsInTheTemplate) {
    const auto t = readLangpackTemplate(LANGPACK_TEMPLATE);
    ASSERT_FALSE(t.texts.empty()) << ::testing::PrintToString(t.problems);
    const std::set<std::string> listed(t.texts.begin(), t.texts.end());

    // Loading made the two menu items.
    std::set<std::string> used(records().translations.begin(), records().translations.end());
    const Record a{1, 41, "a", 0, kTime}, b{1, 42, "b", 0, kTime};
    icq_fixture::History notAHistory(0x7B), indexCut = historyOf({a}, false), pastEnd = historyOf({a}, false);
    notAHistory.add(a);
    indexCut.indexBytes({1, 0, 0});
    pastEnd.entry(100000);
    const std::string longText(40000, 'x');
    struct Situation {
        const char* name;
        std::function<void()> play;
        const char* box;  // how its box begins
    } situations[] = {
        {"an import to its end", [&] { import({a, b}); }, "Import complete!"},
        {"not a history", [&] { import(notAHistory); }, "Import failed! Invalid data file"},
        {"no data file", [&] { importPath(temp_.file("missing.dat")); }, "Import failed! Cannot open the data file"},
        {"no index file",
         [&] {
             ASSERT_TRUE(icq_fixture::writeFile(temp_.file("alone.dat"), historyOf({a}).data()));
             importPath(temp_.file("alone.dat"));
         },
         "Import failed! Cannot open the index file"},
        {"a damaged data file", [&] { import(pastEnd); }, "Import failed! The data file is damaged"},
        {"a damaged index file", [&] { import(indexCut); }, "Import failed! The index file is damaged"},
        {"out of memory",
         [&] {
             sandbox::refuseHeapSizes(longText.size(), longText.size() + 100);
             import({a, {1, 43, longText, 0, kTime}});
         },
         "Import failed! An unexpected error stopped the import"},
        {"cancelled",
         [&] {
             sandbox::progressScript().clockStep = 1000;
             sandbox::progressScript().cancelAtAsk = 1;
             import({a, b});
         },
         "Import cancelled!"},
        {"the refresh",
         [&] {
             import({a});
             seenBoxes_ = records().messageBoxes.size();
             EXPECT_EQ(host().call(host::names::kLedgerliftUpdateMenu, 0, 0), 0);
         },
         "Update complete!"},
    };
    for (const auto& s : situations) {
        SCOPED_TRACE(s.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        s.play();
        EXPECT_EQ(onlyBox().rfind(s.box, 0), 0u) << "the situation's own box";
        used.insert(records().translations.begin(), records().translations.end());
    }

    for (const auto& text : used) EXPECT_TRUE(listed.count(text)) << "translated but not in the template: " << text;
    for (const auto& text : t.texts) EXPECT_TRUE(used.count(text)) << "in the template but never translated: " << text;
}

}  // namespace
