// The demo's road through the scenario front end: the sample history step,
// both menu commands, and the ICQ Corp requests in the host's state dump.
#include <fstream>
#include <sstream>

#include "ledgerlift_test_support.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/scenario.h"

using namespace ledgerlift_test;

namespace {

class LedgerliftScenario : public testing_support::SandboxTest {};

TEST_F(LedgerliftScenario, SampleHistoryIsImportedAndRefreshed) {
    TempFolder temp;
    sandbox::ScenarioContext ctx;
    ctx.pluginFolder = testing_support::binFolder();
    ctx.outFolder = temp.path();
    std::ostringstream transcript;
    ctx.transcript = &transcript;
    const sandbox::Scenario s = sandbox::parseScenario(
        "icq-sample history\n"
        "load ledgerlift.dll\n"
        "answer open-file history.dat\n"
        "menu \"Import ICQ Corp...\"\n"
        "menu \"Update ICQ Corp contacts\"\n"
        "dump state.json\n");
    ASSERT_EQ(s.error, "");
    std::string error;
    ASSERT_TRUE(sandbox::runScenario(s, ctx, "sample.scenario", &error)) << error << "\n" << transcript.str();

    const auto& boxes = records().messageBoxes;
    ASSERT_EQ(boxes.size(), 2u) << transcript.str();
    EXPECT_EQ(boxes[0].text, std::optional<std::string>("Import complete!Total: 3 contacts, 11 messages"));
    EXPECT_EQ(boxes[1].text, std::optional<std::string>("Update complete!"));

    // Contacts in creation order, with the events the sample gives each.
    const std::pair<std::uint32_t, std::size_t> expected[] = {{1001, 3}, {2002, 3}, {3003, 1}, {1, 1}};
    const auto contacts = db().contacts();
    ASSERT_EQ(contacts.size(), std::size(expected));
    const auto& calls = sandbox::icqCorpGetInfoCalls();
    ASSERT_EQ(calls.size(), contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        EXPECT_EQ(db().number(contacts[i], "ICQ Corp", "UIN"), std::optional<std::uint32_t>(expected[i].first));
        EXPECT_EQ(db().events(contacts[i]).size(), expected[i].second) << expected[i].first;
        EXPECT_EQ(calls[i].wParam, contacts[i]);
    }

    std::ifstream dump(temp.file("state.json"));
    std::stringstream json;
    json << dump.rdbuf();
    EXPECT_NE(json.str().find("\"icqCorpGetInfo\""), std::string::npos);
    EXPECT_NE(json.str().find("\"ICQ Admin\""), std::string::npos);
}

TEST_F(LedgerliftScenario, GeneratedHistoryIsCancelledThroughTheProgressDialog) {
    // The road of the screenshot script, with the stand-in and a moving clock.
    TempFolder temp;
    sandbox::ScenarioContext ctx;
    ctx.pluginFolder = testing_support::binFolder();
    ctx.outFolder = temp.path();
    std::ostringstream transcript;
    ctx.transcript = &transcript;
    const sandbox::Scenario s = sandbox::parseScenario(
        "load ledgerlift.dll\n"
        "icq-history long 12 5\n"
        "answer open-file long.dat\n"
        "progress-dialog stand-in\n"
        "progress-clock 1000\n"
        "progress-cancel 7\n"
        "menu \"Import ICQ Corp...\"\n");
    ASSERT_EQ(s.error, "");
    std::string error;
    ASSERT_TRUE(sandbox::runScenario(s, ctx, "long.scenario", &error)) << error << "\n" << transcript.str();
    const auto& boxes = records().messageBoxes;
    ASSERT_EQ(boxes.size(), 1u) << transcript.str();
    EXPECT_EQ(boxes[0].text, std::optional<std::string>(
                                 "Import cancelled!\r\nIndex entries read: 7 / 13\r\nContacts created: 5\r\nEvents added: 7"));
    ASSERT_EQ(sandbox::progressDialogs().size(), 1u);
    EXPECT_EQ(sandbox::progressDialogs()[0].references, 0);
}

}  // namespace
