// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The demo's road through the scenario front end: the sample history step,
// both menu commands, and the ICQ Corp requests in the host's state dump.
#include <fstream>
#include <sstream>

#include "ledgerlift_test_support.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/scenario.h"

using namespace ledgerlift_test;

namespace {

// A scenario played by the front end's code on this test's host, with the
// plug-ins of the bin folder and a temporary folder for what it writes.
class LedgerliftScenario : public testing_support::SandboxTest {
protected:
    void play(const char* name, const std::string& text) {
        ctx_.pluginFolder = testing_support::binFolder();
        ctx_.outFolder = temp_.path();
        ctx_.transcript = &transcript_;
        const sandbox::Scenario s = sandbox::parseScenario(text);
        ASSERT_EQ(s.error, "");
        std::string error;
        ASSERT_TRUE(sandbox::runScenario(s, ctx_, name, &error)) << error << "\n" << transcript_.str();
    }

    TempFolder temp_;
    sandbox::ScenarioContext ctx_;
    std::ostringstream transcript_;
};

TEST_F(LedgerliftScenario, SampleHistoryIsImportedAndRefreshed) {
    ASSERT_NO_FATAL_FAILURE(play("sample.scenario",
                                 "icq-sample history\n"
                                 "load ledgerlift.dll\n"
                                 "answer open-file history.dat\n"
                                 "menu \"Import ICQ Corp...\"\n"
                                 "menu \"Update ICQ Corp contacts\"\n"
                                 "dump state.json\n"));

    EXPECT_THAT(boxTexts(), ElementsAre("Import complete!Total: 3 contacts, 11 messages", "Update complete!"))
        << transcript_.str();

    // Contacts in creation order, with the events the sample gives each.
    const std::pair<std::uint32_t, std::size_t> expected[] = {{1001, 3}, {2002, 3}, {3003, 1}, {1, 1}};
    const auto contacts = db().contacts();
    ASSERT_THAT(contacts, SizeIs(std::size(expected)));
    const auto& calls = sandbox::icqCorpGetInfoCalls();
    ASSERT_THAT(calls, SizeIs(contacts.size()));
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        EXPECT_EQ(db().number(contacts[i], "ICQ Corp", "UIN"), std::optional<std::uint32_t>(expected[i].first));
        EXPECT_EQ(db().events(contacts[i]).size(), expected[i].second) << expected[i].first;
        EXPECT_EQ(calls[i].wParam, contacts[i]);
    }

    // The transcript says what the import made: each new contact, and what each history got.
    const std::string t = transcript_.str();
    for (const std::string& line : std::vector<std::string>{
             "[4] menu \"Import ICQ Corp...\"\n",
             "  contact added: \"1001\" (ICQ Corp, contact " + std::to_string(contacts[0]) +
                 "): ICQ Corp/UIN 1001, ICQ Corp/Nick \"1001\", Protocol/p \"ICQ Corp\"\n",
             "  history of \"1001\" (ICQ Corp, contact " + std::to_string(contacts[0]) +
                 "): 3 events added (1 URL, 2 messages)\n",
             "  history of \"ICQ Admin\" (ICQ Corp, contact " + std::to_string(contacts[3]) +
                 "): 1 event added (1 message)\n",
             "  ICQ Corp/GetInfo asked for \"3003\" (ICQ Corp, contact " + std::to_string(contacts[2]) + ")\n",
         })
        EXPECT_NE(t.find(line), std::string::npos) << line << "\nin\n" << t;

    std::ifstream dump(temp_.file("state.json"));
    std::stringstream json;
    json << dump.rdbuf();
    EXPECT_NE(json.str().find("\"icqCorpGetInfo\""), std::string::npos);
    EXPECT_NE(json.str().find("\"ICQ Admin\""), std::string::npos);
}

TEST_F(LedgerliftScenario, GeneratedHistoryIsCancelledThroughTheProgressDialog) {
    // The road of the screenshot script, with the stand-in and a moving clock.
    ASSERT_NO_FATAL_FAILURE(play("long.scenario",
                                 "load ledgerlift.dll\n"
                                 "icq-history long 12 5\n"
                                 "answer open-file long.dat\n"
                                 "progress-dialog stand-in\n"
                                 "progress-clock 1000\n"
                                 "progress-cancel 7\n"
                                 "menu \"Import ICQ Corp...\"\n"));
    EXPECT_THAT(boxTexts(), ElementsAre("Import cancelled!\r\nIndex entries read: 7 / 13\r\nContacts created: 5\r\n"
                                        "Events added: 7"))
        << transcript_.str();
    ASSERT_THAT(sandbox::progressDialogs(), SizeIs(1));
    EXPECT_EQ(sandbox::progressDialogs()[0].references, 0);
    // The dialog's lines as the import set them, the Cancel and the end.
    const std::string t = transcript_.str();
    const auto from = t.find("[7] menu \"Import ICQ Corp...\"\n");
    ASSERT_NE(from, std::string::npos) << t;
    EXPECT_EQ(t.substr(t.find("  progress dialog", from), t.find("  contact added", from) - t.find("  progress dialog", from)),
              "  progress dialog \"Importing the ICQ Corp history\" shown\n"
              "    line 1: Index entries read: 1 of 13\n"
              "    line 2: Contacts created: 1, events added: 1\n"
              "    line 1: Index entries read: 2 of 13\n"
              "    line 2: Contacts created: 2, events added: 2\n"
              "    line 1: Index entries read: 3 of 13\n"
              "    line 2: Contacts created: 3, events added: 3\n"
              "    ... 4 more lines ...\n"
              "    line 1: Index entries read: 6 of 13\n"
              "    line 2: Contacts created: 5, events added: 6\n"
              "    line 1: Index entries read: 7 of 13\n"
              "    line 2: Contacts created: 5, events added: 7\n"
              "    progress: 7 of 13\n"
              "  Cancel pressed: the dialog's question 7 (HasUserCancelled) answered yes\n"
              "  progress dialog closed after 7 questions about Cancel\n");
}

TEST_F(LedgerliftScenario, TranscriptShowsEachStepAndWhatItChanged) {
    ASSERT_NO_FATAL_FAILURE(play("steps.scenario",
                                 "echo A heading\n"
                                 "contact bob proto=ICQ\n"
                                 "setting bob ICQ Nick text \"Bob B\"\n"
                                 "setting bob ICQ Nick text \"Bob B\"\n"
                                 "setting 0 Ledgerlift Level dword 7\n"));
    const host::Contact bob = ctx_.contacts.at("bob");
    EXPECT_EQ(transcript_.str(), "\n[1] A heading\n"
                                 "[2] contact bob proto=ICQ\n"
                                 "  contact bob = " + std::to_string(bob) + "\n"
                                 "  setting bob Protocol/p: (none) -> \"ICQ\"\n"
                                 "[3] setting bob ICQ Nick text \"Bob B\"\n"
                                 "  setting bob ICQ/Nick: (none) -> \"Bob B\"\n"
                                 "[4] setting bob ICQ Nick text \"Bob B\"\n"  // nothing changed: nothing said
                                 "[5] setting 0 Ledgerlift Level dword 7\n"
                                 "  setting (global) Ledgerlift/Level: (none) -> 7\n");
}

}  // namespace
