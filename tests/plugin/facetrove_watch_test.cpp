// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar watch: which status changes and acknowledgements lead to avatar
// requests, and where their answers go.
#include <windows.h>

#include <functional>

#include "facetrove_support.h"

using namespace testing_support;
namespace names = host::names;
using sandbox::ContactIdentifier;
using ::testing::Not;

namespace {

// Tests the plug-in's avatar watch inside a sandboxed host. Each test adds contacts, starts the
// plug-in, then drives it by writing status settings or sending protocol acknowledgements, and
// checks which contacts got avatar-information requests, what was written to the OldStatus and
// ContactPhoto settings, and which sounds or popups followed. Setup that changes global options or
// protocol state runs before start(). Looping cases call host().reset() first, so each case begins
// with a fresh host and an empty record of requests. The constants name the status words written,
// and the Watch fixture reads back the two settings the plug-in writes.
constexpr std::uint16_t kOffline = host::kStatusOffline;
constexpr std::uint16_t kOnline = host::kStatusOnline;
constexpr std::uint16_t kAway = 40073;
constexpr std::uint16_t kInvisible = host::kStatusInvisible;

// Both readers return nullopt when the setting is absent, so EXPECT_FALSE on their result means
// the plug-in wrote nothing there.
class Watch : public FacetroveTest {
protected:
    std::optional<std::uint32_t> oldStatus(host::Contact c) { return db().number(c, kModule, "OldStatus"); }
    std::optional<std::string> photo(host::Contact c) { return db().text(c, "ContactPhoto", "File"); }
};

TEST_F(Watch, AContactIsAskedWhenItComesOnlineNotWhileItStaysOnline) {
    const host::Contact c = addContact("ICQ", 321);
    ASSERT_NE(start(), nullptr);
    struct Change {
        std::uint16_t to;
        bool asks;
    } changes[] = {{kAway, true}, {kOnline, false}, {kOffline, false}, {kOnline, true}, {kOnline, false}};
    std::size_t asked = 0;
    for (const auto& ch : changes) {
        setStatus(c, ch.to);
        asked += ch.asks ? 1 : 0;
        EXPECT_THAT(requests(), SizeIs(asked)) << "to " << ch.to;
        // Every change is remembered, whether it asked or not, so the next change is compared
        // against it.
        EXPECT_EQ(oldStatus(c), ch.to);
    }
    // The request: the force flag and a zeroed record of the full size for the contact.
    const sandbox::ProtocolCall* request = nullptr;
    // The last matching call is kept, so the checks cover the most recent request.
    for (const auto& call : protocols().calls)
        if (call.service == "ICQ/GetAvatarInformation") request = &call;
    ASSERT_NE(request, nullptr);
    const auto& call = *request;
    EXPECT_EQ(call.wParam, host::kAvatarForce);
    EXPECT_EQ(call.recordSize, static_cast<std::int32_t>(sizeof(host::AvatarInformation)));
    EXPECT_EQ(call.contact, c);
}

TEST_F(Watch, TheFirstStatusEverSeenAsksWhateverItIs) {
    // With no OldStatus stored yet, even offline and invisible lead to a request.
    for (std::uint16_t status : {kOnline, kOffline, kInvisible}) {
        host().reset();
        const host::Contact c = addContact("ICQ");
        ASSERT_NE(start(), nullptr);
        setStatus(c, status);
        EXPECT_EQ(requests(), std::vector<host::Contact>{c}) << status;
    }
}

TEST_F(Watch, StatusChangesThatAskNothing) {
    struct Case {
        const char* what;
        std::function<void(Watch&, host::Contact)> setUp;
        // The first three setups stop the watch before the status is remembered. The last two
        // remember the new status but still ask nothing: a known away to online does not ask, as
        // in the first test.
        bool oldStatusWritten;
    } cases[] = {
        {"Autoload off", [](Watch&, host::Contact) { sandbox::Host::get().db().setByte(0, kModule, "Autoload", 0); }, false},
        {"invisible on the protocol", [](Watch&, host::Contact) { sandbox::protocols().find("ICQ")->status = kInvisible; },
         false},
        {"the user's own account",
         [](Watch&, host::Contact) { sandbox::protocols().find("ICQ")->identifiers[0] = ContactIdentifier::dword(321); },
         false},
        {"no avatar support", [](Watch&, host::Contact) { sandbox::protocols().find("ICQ")->caps4 = 0x1F; }, true},
        {"status known from before",
         [](Watch&, host::Contact c) { sandbox::Host::get().db().setWord(c, kModule, "OldStatus", kAway); }, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        host().reset();
        const host::Contact c = addContact("ICQ", 321);
        k.setUp(*this, c);
        ASSERT_NE(start(), nullptr);
        setStatus(c, kOnline);
        EXPECT_THAT(requests(), IsEmpty());
        EXPECT_EQ(oldStatus(c) == std::optional<std::uint32_t>(kOnline), k.oldStatusWritten);
    }
}

TEST_F(Watch, OnlyTheContactsOwnProtocolStatusCounts) {
    const host::Contact c = addContact("ICQ", 321);
    // A contact with no protocol, so no status setting can belong to it.
    const host::Contact bare = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    protocols().add("MSN");
    ASSERT_NE(start(), nullptr);
    // Contact 0 holds the global settings, so this write must not count as a contact's status.
    db().setWord(0, "ICQ", "Status", kOnline);  // globals are not a contact
    // Another protocol, the module name in other case, the key in other case, and another key: the
    // match is exact and case-sensitive, so none of these counts as the contact's status.
    for (const auto& [module, key] : std::vector<std::pair<std::string, std::string>>{
             {"MSN", "Status"}, {"icq", "Status"}, {"ICQ", "status"}, {"ICQ", "StatusMsg"}}) {
        host::SettingWrite w{module.c_str(), key.c_str(), {}};
        w.value.type = host::kTypeWord;
        w.value.wordValue = kOnline;
        host().call(names::kWriteSetting, c, &w);
        host().call(names::kWriteSetting, bare, &w);
    }
    // The same word written through the host service for contact 0 still asks nothing.
    host::SettingWrite global{"ICQ", "Status", {}};
    global.value.type = host::kTypeWord;
    global.value.wordValue = kOnline;
    host().call(names::kWriteSetting, 0, &global);
    EXPECT_THAT(requests(), IsEmpty());
    // No OldStatus on either contact shows that none of the writes reached the status step.
    EXPECT_FALSE(oldStatus(c));
    EXPECT_FALSE(oldStatus(bare));
}

TEST_F(Watch, OwnAccountTestComparesTheIdentifiersByType) {
    struct Case {
        const char* what;
        ContactIdentifier contact, own;
        // Case by case: identifiers count as equal only with the same type and the same value, and
        // texts compare with case. Two empty identifiers are not the user's own account.
        bool ownAccount;
    } cases[] = {
        {"equal bytes", ContactIdentifier::byteValue(7), ContactIdentifier::byteValue(7), true},
        {"different bytes", ContactIdentifier::byteValue(7), ContactIdentifier::byteValue(8), false},
        {"equal words", ContactIdentifier::word(4000), ContactIdentifier::word(4000), true},
        {"different words", ContactIdentifier::word(4000), ContactIdentifier::word(4001), false},
        {"equal dwords", ContactIdentifier::dword(123456789), ContactIdentifier::dword(123456789), true},
        {"different dwords", ContactIdentifier::dword(1), ContactIdentifier::dword(2), false},
        {"equal texts", ContactIdentifier::textValue("bob@jabber.org"), ContactIdentifier::textValue("bob@jabber.org"),
         true},
        {"texts differing in case", ContactIdentifier::textValue("Bob"), ContactIdentifier::textValue("bob"), false},
        {"same number, other type", ContactIdentifier::dword(5), ContactIdentifier::word(5), false},
        {"neither answered", ContactIdentifier{}, ContactIdentifier{}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        host().reset();
        const host::Contact c = addContact("ICQ");
        protocols().find("ICQ")->identifiers[c] = k.contact;
        // Entry 0 in the protocol's identifiers is the user's own account.
        protocols().find("ICQ")->identifiers[0] = k.own;
        ASSERT_NE(start(), nullptr);
        setStatus(c, kOnline);
        if (k.ownAccount) {
            EXPECT_THAT(requests(), IsEmpty());
        } else {
            EXPECT_THAT(requests(), Not(IsEmpty()));
        }
        // Asked about the contact, then about the own account, on its protocol.
        ASSERT_GE(protocols().infoRequests.size(), 2u);
        const auto& r = protocols().infoRequests;
        EXPECT_EQ(r[0].item, host::kContactInfoUniqueId);
        EXPECT_EQ(r[0].contact, c);
        EXPECT_EQ(r[1].contact, 0u);
        EXPECT_EQ(r[1].protocol, "ICQ");
    }
}

TEST_F(Watch, AnAvatarAtHandIsRecordedSilently) {
    struct Case {
        std::string file;
        bool written;
    } cases[] = {{"C:\\Avatars\\321.jpg", true}, {"", false}};
    for (const auto& k : cases) {
        host().reset();
        const host::Contact c = addContact("ICQ", 321);
        protocols().find("ICQ")->avatar = {host::kAvatarAtHand, k.file};
        db().setByte(c, kModule, "Avatar", 1);
        ASSERT_NE(start(), nullptr);
        setStatus(c, kOnline);
        EXPECT_THAT(requests(), SizeIs(1));
        EXPECT_EQ(photo(c), k.written ? std::optional<std::string>(k.file) : std::nullopt);
        EXPECT_THAT(soundsPlayed(), IsEmpty());
        EXPECT_THAT(popups().shown, IsEmpty());
    }
}

TEST_F(Watch, HiddenContactsAreAskedWhenTheyComeOnline) {
    const host::Contact c = addContact("ICQ", 321);
    db().setByte(c, "CList", "Hidden", 1);
    ASSERT_NE(start(), nullptr);
    setStatus(c, kOnline);
    EXPECT_EQ(requests(), std::vector<host::Contact>{c});
}

TEST_F(Watch, ATooLongProtocolNameIsNeverCalledCut) {
    // The name and "/GetAvatarInformation" do not fit the 63 characters of
    // the service name; a cut name would be another service.
    const std::string name(50, 'P');
    // The cut name is registered as a service so that any call to it sets cutCalled. The
    // changed-avatar acknowledgement must not reach it either.
    const std::string cut = (name + names::kProtoGetAvatarInformation).substr(0, 63);
    bool cutCalled = false;
    host().provide(cut, [&](host::WParam, host::LParam) -> host::Result {
        cutCalled = true;
        return 1;
    });
    const host::Contact c = addContact(name, 321);
    ASSERT_NE(start(), nullptr);
    setStatus(c, kOnline);
    // An avatar-changed acknowledgement on the over-long protocol name must ask nothing and play
    // nothing.
    protocols().ackAvatar(name, c, host::kAckAvatarChanged, std::nullopt);
    EXPECT_FALSE(cutCalled);
    EXPECT_THAT(requests(), IsEmpty());
    EXPECT_THAT(soundsPlayed(), IsEmpty());
}

TEST_F(Watch, ASuccessfulAvatarAcknowledgementRunsTheArrivalStep) {
    // Success runs the arrival step whatever Autoload is: the photo path and a byte-typed Avatar
    // flag of 1 are written, and no new request is made.
    for (bool autoload : {true, false}) {
        SCOPED_TRACE(autoload ? "Autoload on" : "Autoload off");
        host().reset();
        db().setByte(0, kModule, "Autoload", autoload);
        const host::Contact c = addContact("ICQ", 321);
        ASSERT_NE(start(), nullptr);
        protocols().ackAvatar("ICQ", c, host::kAckSuccess, std::string("C:\\Avatars\\321.png"));
        EXPECT_EQ(photo(c), "C:\\Avatars\\321.png");
        EXPECT_EQ(db().number(c, kModule, "Avatar"), 1u);
        EXPECT_EQ(db().find(c, kModule, "Avatar")->type, host::kTypeByte);
        EXPECT_THAT(requests(), IsEmpty());
    }
}

TEST_F(Watch, AvatarAcknowledgementsThatChangeNothing) {
    const host::Contact c = addContact("ICQ", 321);
    ASSERT_NE(start(), nullptr);
    // Success without an avatar record: there is no file to take.
    protocols().ackAvatar("ICQ", c, host::kAckSuccess, std::nullopt);
    // Every result other than success leaves the contact untouched, even with a file named.
    for (std::int32_t result : {1, 2, 107, 109, -1})
        protocols().ackAvatar("ICQ", c, result, std::string("C:\\Avatars\\321.png"));
    // The same success result under acknowledgement type 13 is ignored.
    protocols().ack("ICQ", c, 13, host::kAckSuccess, nullptr);  // another type
    EXPECT_FALSE(photo(c));
    EXPECT_FALSE(db().has(c, kModule, "Avatar"));
    EXPECT_THAT(requests(), IsEmpty());
}

TEST_F(Watch, AChangedAvatarIsAskedForAgain) {
    struct Case {
        const char* what;
        std::function<void(Watch&, host::Contact)> setUp;
        bool asks;
    } cases[] = {
        {"plain", [](Watch&, host::Contact) {}, true},
        {"without the capability bit", [](Watch&, host::Contact) { sandbox::protocols().find("ICQ")->caps4 = 0; }, true},
        {"hidden", [](Watch&, host::Contact c) { sandbox::Host::get().db().setByte(c, "CList", "Hidden", 1); }, false},
        {"hidden, all contacts wanted",
         [](Watch&, host::Contact c) {
             sandbox::Host::get().db().setByte(c, "CList", "Hidden", 1);
             // Visibles_Only set to 0 lets the hidden contact be asked; by default hidden contacts
             // are skipped here, though a status change asks them.
             sandbox::Host::get().db().setByte(0, kModule, "Visibles_Only", 0);
         },
         true},
        {"own account",
         [](Watch&, host::Contact) { sandbox::protocols().find("ICQ")->identifiers[0] = ContactIdentifier::dword(321); },
         false},
        {"invisible", [](Watch&, host::Contact) { sandbox::protocols().find("ICQ")->status = kInvisible; }, false},
        {"Autoload off", [](Watch&, host::Contact) { sandbox::Host::get().db().setByte(0, kModule, "Autoload", 0); }, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        host().reset();
        const host::Contact c = addContact("ICQ", 321);
        k.setUp(*this, c);
        ASSERT_NE(start(), nullptr);
        protocols().ackAvatar("ICQ", c, host::kAckAvatarChanged, std::nullopt);
        EXPECT_EQ(requests(), k.asks ? std::vector<host::Contact>{c} : std::vector<host::Contact>{});
        // The answer goes to the notification decision: result 1 is
        // announced at once in the default mode.
        EXPECT_EQ(soundsPlayed().size(), k.asks ? 1u : 0u);
    }
}

TEST_F(Watch, LeavingInvisibleAsksEveryOnlineContactOfThatProtocol) {
    protocols().add("ICQ");
    const host::Contact online = addContact("ICQ", 1);
    const host::Contact away = addContact("ICQ", 2);
    const host::Contact offline = addContact("ICQ", 3);
    // With no status stored, this contact is left out of the pass. The cast to void below keeps
    // the variable from going unused.
    const host::Contact unknown = addContact("ICQ", 4);  // no status stored
    const host::Contact hidden = addContact("ICQ", 5);
    const host::Contact other = addContact("MSN", 6);
    const host::Contact bare = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    ASSERT_NE(start(), nullptr);
    db().setWord(online, "ICQ", "Status", kOnline);
    db().setWord(away, "ICQ", "Status", kAway);
    db().setWord(offline, "ICQ", "Status", kOffline);
    db().setWord(hidden, "ICQ", "Status", kOnline);
    db().setByte(hidden, "CList", "Hidden", 1);
    db().setWord(other, "MSN", "Status", kOnline);
    db().setWord(bare, "ICQ", "Status", kOnline);
    // The avatar at hand lets the test check that the pass writes no photo.
    protocols().find("ICQ")->avatar = {host::kAvatarAtHand, "C:\\Avatars\\x.png"};

    // Leaving invisible on ICQ asks the online and away contacts, in that order. Offline, unknown,
    // hidden, other-protocol and protocol-less contacts are all skipped.
    protocols().ackStatus("ICQ", kInvisible);
    EXPECT_EQ(requests(), (std::vector<host::Contact>{online, away}));
    // The pass leaves the status memory and the picture setting alone.
    for (host::Contact c : {online, away}) {
        EXPECT_FALSE(oldStatus(c));
        EXPECT_FALSE(photo(c));
    }
    (void)unknown;
}

TEST_F(Watch, TheAllContactsPassHonoursVisiblesOnlyAndReportsEveryResult) {
    // Cleared before start(), so the pass also covers hidden contacts.
    db().setByte(0, kModule, "Visibles_Only", 0);
    const host::Contact hidden = addContact("ICQ", 5);
    db().setByte(hidden, "CList", "Hidden", 1);
    db().setWord(hidden, "ICQ", "Status", kOnline);
    db().setByte(hidden, kModule, "Avatar", 1);
    // No avatar from the protocol while the contact's Avatar flag is 1 is reported as a removal
    // popup.
    protocols().find("ICQ")->avatar = {host::kAvatarNone, ""};
    ASSERT_NE(start(), nullptr);
    protocols().ackStatus("ICQ", kInvisible);
    EXPECT_EQ(requests(), std::vector<host::Contact>{hidden});
    EXPECT_EQ(popupTexts(), std::vector<std::string>{"Avatar removed"});
}

TEST_F(Watch, StatusAcknowledgementsThatStartNoPass) {
    struct Case {
        const char* what;
        std::uint16_t previous;
        std::int32_t result;
        std::function<void(Watch&)> setUp;
    } cases[] = {
        {"from offline", kOffline, 0, [](Watch&) {}},
        {"from online", kOnline, 0, [](Watch&) {}},
        {"failed", kInvisible, 1, [](Watch&) {}},
        {"Autoload off", kInvisible, 0, [](Watch&) { sandbox::Host::get().db().setByte(0, kModule, "Autoload", 0); }},
        {"no avatar support", kInvisible, 0, [](Watch&) { sandbox::protocols().find("ICQ")->caps4 = 0; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        host().reset();
        const host::Contact c = addContact("ICQ", 1);
        db().setWord(c, "ICQ", "Status", kOnline);
        k.setUp(*this);
        ASSERT_NE(start(), nullptr);
        protocols().ackStatus("ICQ", k.previous, k.result);
        EXPECT_THAT(requests(), IsEmpty());
    }
}

}  // namespace
