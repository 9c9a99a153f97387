// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// "Update ICQ Corp contacts": one "ICQ Corp/GetInfo" request per ICQ Corp
// contact in host order, then the box; silence on an empty contact list.
#include "ledgerlift_test_support.h"

using namespace ledgerlift_test;
namespace names = host::names;

namespace {

class LedgerliftRefresh : public LedgerliftTest {
protected:
    host::Contact contact(const char* proto) {
        const auto c = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
        if (proto) host().call(names::kAddToContact, c, proto);
        return c;
    }
    void refresh() { EXPECT_EQ(host().call(names::kLedgerliftUpdateMenu, 0, 0), 0); }
    const std::vector<sandbox::IcqCorpGetInfoCall>& calls() { return sandbox::icqCorpGetInfoCalls(); }
};

TEST_F(LedgerliftRefresh, AsksForEveryIcqCorpContactInHostOrderThenShowsTheBox) {
    const auto a = contact("ICQ Corp");
    contact("ICQ");
    const auto b = contact("ICQ Corp");
    contact(nullptr);
    contact("icq corp");  // another protocol: names are compared case-sensitively
    const auto c = contact("ICQ Corp");
    // Other bytes, equal under lstrcmpA (it ignores the soft hyphen): asked for too.
    const auto d = contact("ICQ Corp\xAD");
    refresh();

    std::vector<host::Contact> expected = {a, b, c};
    if (lstrcmpA("ICQ Corp\xAD", "ICQ Corp") == 0) expected.push_back(d);
    ASSERT_THAT(calls(), SizeIs(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& k = calls()[i];
        EXPECT_EQ(k.wParam, expected[i]);
        ASSERT_TRUE(k.hasRecord);
        EXPECT_EQ(k.contact, expected[i]);
        EXPECT_EQ(k.service, std::optional<std::string>("ICQ Corp/GetInfo"));
        EXPECT_EQ(k.first, 1u);
    }
    EXPECT_EQ(onlyBox(), "Update complete!");
    EXPECT_EQ(lastCaption(), "Information");
}

TEST_F(LedgerliftRefresh, EmptyContactListShowsNothing) {
    refresh();
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_THAT(records().messageBoxes, IsEmpty());
}

TEST_F(LedgerliftRefresh, BoxComesWithoutIcqCorpContactsAndWithoutTheProtocol) {
    contact("ICQ");
    refresh();
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_EQ(onlyBox(), "Update complete!");

    // The protocol not loaded: the requests go nowhere, the walk goes on.
    host().withdraw(names::kIcqCorpGetInfo);
    contact("ICQ Corp");
    contact("ICQ Corp");
    refresh();
    EXPECT_EQ(onlyBox(), "Update complete!");
}

TEST_F(LedgerliftRefresh, TextIsTranslatedButNotTheCaption) {
    sandbox::langPack().add("Update complete!", "Mise a jour terminee !");
    sandbox::langPack().add("Information", "Renseignements");
    contact("ICQ Corp");
    records().translations.clear();
    refresh();
    EXPECT_EQ(onlyBox(), "Mise a jour terminee !");
    EXPECT_EQ(lastCaption(), "Information");
    EXPECT_EQ(records().translations, (std::vector<std::string>{"Update complete!"}));
}

}  // namespace
