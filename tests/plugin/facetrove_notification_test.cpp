// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Change notifications: when the sound and the popups come, what the popup
// record holds, and what a click on a popup does.
#include <windows.h>

#include <sstream>

#include "facetrove_support.h"
#include "facetrove_windows.h"
#include "sandbox/langpack.h"
#include "sandbox/scenario.h"

using namespace testing_support;
namespace names = host::names;

namespace {

// Fixture for the notification tests. Every helper works on the sandbox's ICQ protocol, so a test
// that calls host().reset() in a loop must build its contacts again and start the plug-in again on
// each round.
class Notifications : public FacetroveTest {
protected:
    // A contact of ICQ whose protocol answers `result` when asked again.
    host::Contact contactAnswering(host::Result result) {
        const host::Contact c = addContact("ICQ", 321);
        // The answer is set for the whole protocol, so every ICQ contact gets it. A single contact
        // can be given its own answer through avatarFor, as the popup record test does for its
        // second contact.
        protocols().find("ICQ")->avatar = {result, ""};
        return c;
    }
    // The protocol reports that the contact's avatar changed; the plug-in
    // asks again and the answer goes to the notification decision.
    void avatarChanged(host::Contact c) { protocols().ackAvatar("ICQ", c, host::kAckAvatarChanged, std::nullopt); }
    // Acknowledges a finished fetch with a fixed path. The last part of the no-protocol test shows
    // that this path ends up in the contact's ContactPhoto/File setting.
    void arrived(host::Contact c) { protocols().ackAvatar("ICQ", c, host::kAckSuccess, std::string("C:\\Avatars\\a.png")); }
    // The "Avatar" setting under the plug-in's module marks a contact whose avatar was seen to
    // arrive. The tests expect it to be set after an arrival and cleared once a removal has been
    // announced.
    bool flag(host::Contact c) { return db().has(c, kModule, "Avatar"); }
    // The most recently shown popup. It is only valid while popups().shown is not empty, so
    // callers assert the size before using it.
    const host::PopupRecord& lastPopup() { return popups().shown.back()->record; }
};

// A removal is announced only for a contact that carries the arrival flag. Announcing it clears
// the flag, so a second "none" answer has nothing left to announce.
TEST_F(Notifications, ARemovalIsAnnouncedOnceAndOnlyAfterAnArrival) {
    const host::Contact c = contactAnswering(host::kAvatarNone);
    db().setText(c, "ContactPhoto", "File", "C:\\Avatars\\a.png");
    ASSERT_NE(start(), nullptr);

    avatarChanged(c);  // no avatar ever seen arrive: nothing to announce
    EXPECT_THAT(soundsPlayed(), IsEmpty());
    EXPECT_THAT(popups().shown, IsEmpty());
    // Nothing was announced, so the picture setting is also left alone.
    EXPECT_TRUE(db().has(c, "ContactPhoto", "File"));

    // Setting the flag by hand stands for an earlier arrival, without going through an
    // acknowledgement.
    db().setByte(c, kModule, "Avatar", 1);
    avatarChanged(c);
    EXPECT_EQ(soundsPlayed(), std::vector<std::string>{"AvatarChangedSound"});
    EXPECT_EQ(popupTexts(), std::vector<std::string>{"Avatar removed"});
    EXPECT_FALSE(flag(c));
    EXPECT_TRUE(db().has(c, "ContactPhoto", "File")) << "\"Remove\" is off by default";

    avatarChanged(c);
    EXPECT_THAT(soundsPlayed(), SizeIs(1)) << "announced once";
    EXPECT_THAT(popups().shown, SizeIs(1));
}

// With "Remove" on, the picture setting is deleted only after the popup has been added. The stub
// popup service checks the setting at the moment the popup is added to prove that order.
TEST_F(Notifications, RemoveDeletesThePictureSettingAfterThePopup) {
    db().setByte(0, kModule, "Remove", 1);
    const host::Contact c = contactAnswering(host::kAvatarNone);
    db().setText(c, "ContactPhoto", "File", "C:\\Avatars\\a.png");
    db().setByte(c, kModule, "Avatar", 1);
    bool fileAtPopup = false;
    // Replaces the popup service with a stub that reads the database at the moment the plug-in
    // adds its popup.
    host().provide(names::kAddPopup, [&](host::WParam, host::LParam) -> host::Result {
        fileAtPopup = db().has(c, "ContactPhoto", "File");
        return 0;
    });
    ASSERT_NE(start(), nullptr);
    avatarChanged(c);
    EXPECT_TRUE(fileAtPopup);
    EXPECT_FALSE(db().has(c, "ContactPhoto", "File"));
    EXPECT_FALSE(flag(c));
}

// Popup_Notify 0 announces as soon as the protocol says it will fetch, and the later arrival adds
// nothing. Popup_Notify 1 stays silent until the arrival. In both modes the two steps together
// give exactly one sound and one popup.
TEST_F(Notifications, AChangeIsAnnouncedOnceInEitherMode) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE("Popup_Notify " + std::to_string(mode));
        // Resets the host so the counts of the second mode start from zero.
        host().reset();
        db().setByte(0, kModule, "Popup_Notify", static_cast<std::uint8_t>(mode));
        const host::Contact c = contactAnswering(host::kAvatarWillFetch);
        ASSERT_NE(start(), nullptr);

        avatarChanged(c);  // the protocol will fetch
        EXPECT_THAT(soundsPlayed(), SizeIs(mode == 0 ? 1u : 0u));
        EXPECT_EQ(popupTexts(), mode == 0 ? std::vector<std::string>{"Avatar changed"} : std::vector<std::string>{});

        arrived(c);  // the file is there
        EXPECT_EQ(soundsPlayed(), std::vector<std::string>{"AvatarChangedSound"});
        EXPECT_EQ(popupTexts(), std::vector<std::string>{"Avatar changed"});
        EXPECT_TRUE(flag(c));
    }
}

// Popup_Enable 0 suppresses the popups but not the sound. That gives two sounds: one for the
// arrival and one for the removal after it, which also clears the flag.
TEST_F(Notifications, WithoutPopupsTheSoundStillPlays) {
    db().setByte(0, kModule, "Popup_Enable", 0);
    db().setByte(0, kModule, "Popup_Notify", 1);
    const host::Contact c = contactAnswering(host::kAvatarNone);
    ASSERT_NE(start(), nullptr);
    arrived(c);       // announced on arrival
    avatarChanged(c);  // then removed
    EXPECT_THAT(soundsPlayed(), SizeIs(2));
    EXPECT_THAT(popups().shown, IsEmpty());
    EXPECT_FALSE(flag(c));
}

// None of these request results announces anything. The plug-in still asks the protocol once,
// plays no sound, shows no popup and keeps the arrival flag.
TEST_F(Notifications, OtherRequestResultsAnnounceNothing) {
    for (host::Result result : {host::Result{0}, host::Result{3}, host::Result{666}, host::Result{-1}}) {
        host().reset();
        const host::Contact c = contactAnswering(result);
        db().setByte(c, kModule, "Avatar", 1);
        ASSERT_NE(start(), nullptr);
        avatarChanged(c);
        EXPECT_THAT(requests(), SizeIs(1));
        EXPECT_THAT(soundsPlayed(), IsEmpty()) << result;
        EXPECT_THAT(popups().shown, IsEmpty()) << result;
        EXPECT_TRUE(flag(c)) << result;
    }
}

TEST_F(Notifications, PopupRecordHoldsTheContactIconAndTranslatedText) {
    sandbox::langPack().add("Avatar changed", "Avatar geaendert");
    sandbox::langPack().add("Avatar removed", "Avatar entfernt");
    const host::Contact c = contactAnswering(host::kAvatarWillFetch);
    db().setText(c, "CList", "MyHandle", "Bob");
    db().setWord(c, "ICQ", "Status", 40073);
    // A second contact with no status and no handle, flagged and answered "none" on its own, so
    // its popup is a removal.
    const host::Contact quiet = addContact("ICQ", 654);  // no status stored
    db().setByte(quiet, kModule, "Avatar", 1);
    protocols().find("ICQ")->avatarFor[quiet] = {host::kAvatarNone, ""};
    ASSERT_NE(start(), nullptr);

    avatarChanged(c);
    avatarChanged(quiet);
    ASSERT_THAT(popups().shown, SizeIs(2));
    // Popups are recorded in the order they were added, so index 0 is the change for c and index 1
    // the removal for the quiet contact.
    const host::PopupRecord& changed = popups().shown[0]->record;
    EXPECT_EQ(changed.contact, c);
    EXPECT_EQ(changed.icon, protocols().iconFor("ICQ", 40073));
    EXPECT_STREQ(changed.contactName, "Bob");
    EXPECT_STREQ(changed.text, "Avatar geaendert");
    EXPECT_NE(changed.windowProcedure, nullptr);
    EXPECT_EQ(changed.pluginData, nullptr);
    // With no colour settings stored, the record carries these values. The rule test below shows
    // how the stored settings override them.
    EXPECT_EQ(changed.backgroundColour, 0xF7CEADu) << "the default custom colours";
    EXPECT_EQ(changed.textColour, 0u);
    EXPECT_EQ(changed.timeout, 0) << "the popup service's own time";
    for (std::uint8_t b : changed.reserved) EXPECT_EQ(b, 0);

    const host::PopupRecord& removed = popups().shown[1]->record;
    EXPECT_EQ(removed.icon, protocols().iconFor("ICQ", 40072)) << "online when the status cannot be read";
    EXPECT_STREQ(removed.text, "Avatar entfernt");
    EXPECT_STREQ(removed.contactName, "(Unknown Contact)");
    // Exactly one icon is loaded per popup, in the same order as the popups, and each load uses
    // the status that chose that popup's icon.
    EXPECT_EQ(protocols().iconLoads,
              (std::vector<std::pair<std::string, int>>{{"ICQ", 40073}, {"ICQ", 40072}}));
    // The menu item's text and the two popup lines, and nothing else.
    EXPECT_EQ(records().translations,
              (std::vector<std::string>{"View Avatars History", "Avatar changed", "Avatar removed"}));
}

// Colour rule, taken from the case table. Windows_Colors 1 wins, giving the system button-face and
// window-text colours even when Default_Colors is also set. Default_Colors alone gives zero for
// both colours. With neither flag set, the stored custom colours 0x123456 and 0x00FF00 are used.
TEST_F(Notifications, ColoursByTheFirstRuleThatApplies) {
    const std::uint32_t face = GetSysColor(COLOR_BTNFACE), text = GetSysColor(COLOR_WINDOWTEXT);
    struct Case {
        int windows, defaults;
        std::uint32_t background, foreground;
    } cases[] = {{0, 0, 0x123456, 0x00FF00}, {1, 0, face, text}, {0, 1, 0, 0}, {1, 1, face, text}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.windows) + "/" + std::to_string(k.defaults));
        host().reset();
        db().setByte(0, kModule, "Windows_Colors", static_cast<std::uint8_t>(k.windows));
        db().setByte(0, kModule, "Default_Colors", static_cast<std::uint8_t>(k.defaults));
        db().setDword(0, kModule, "Background_Color", 0x123456);
        db().setDword(0, kModule, "Text_Color", 0x00FF00);
        const host::Contact c = contactAnswering(host::kAvatarWillFetch);
        ASSERT_NE(start(), nullptr);
        avatarChanged(c);
        ASSERT_THAT(popups().shown, SizeIs(1));
        EXPECT_EQ(lastPopup().backgroundColour, k.background);
        EXPECT_EQ(lastPopup().textColour, k.foreground);
    }
}

// Popup display time from the case table. An absent Timeout, 0 or 3 gives 0. Timeout 1 passes
// Delay through, so 9 gives 9 and 0 gives 0. Timeout 2 gives -1 whatever Delay holds.
TEST_F(Notifications, DisplayTimeByTimeout) {
    struct Case {
        int timeout;  // -1: not stored
        std::uint32_t delay;
        std::int32_t expected;
    } cases[] = {{-1, 9, 0}, {0, 9, 0}, {1, 9, 9}, {1, 0, 0}, {2, 9, -1}, {3, 9, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.timeout) + "/" + std::to_string(k.delay));
        host().reset();
        if (k.timeout >= 0) db().setByte(0, kModule, "Timeout", static_cast<std::uint8_t>(k.timeout));
        db().setDword(0, kModule, "Delay", k.delay);
        const host::Contact c = contactAnswering(host::kAvatarWillFetch);
        ASSERT_NE(start(), nullptr);
        avatarChanged(c);
        ASSERT_THAT(popups().shown, SizeIs(1));
        EXPECT_EQ(lastPopup().timeout, k.expected);
    }
}

// Timeout 2 makes both popups permanent, so both are still open when the plug-in unloads.
TEST_F(Notifications, UnloadAsksEveryOpenPopupToClose) {
    // Permanent popups stay on screen until something closes them; their
    // procedure is the plug-in's, which must not outlive it.
    db().setByte(0, kModule, "Timeout", 2);
    const host::Contact c = contactAnswering(host::kAvatarWillFetch);
    ASSERT_NE(start(), nullptr);
    avatarChanged(c);
    avatarChanged(c);
    ASSERT_EQ(popups().openCount(), 2u);
    // Unloading the plug-in must send exactly one close request to each popup and record no host
    // error.
    host().finish();
    EXPECT_EQ(popups().openCount(), 0u);
    for (const auto& p : popups().shown) EXPECT_EQ(p->closeRequests, 1);
    EXPECT_THAT(takeHostErrors(), IsEmpty());
}

// Lengths on both sides of the cut: 2046 and 2047 pass whole, while 2048 and 5000 are cut to 2047.
// The 'A' at the front shows that the cut keeps the start of the name.
TEST_F(Notifications, DisplayNamesAreCutTo2047Characters) {
    for (std::size_t length : {2046u, 2047u, 2048u, 5000u}) {
        host().reset();
        const host::Contact c = contactAnswering(host::kAvatarWillFetch);
        std::string name(length, 'n');
        name[0] = 'A';
        protocols().displayNames[c] = name;
        ASSERT_NE(start(), nullptr);
        avatarChanged(c);
        ASSERT_THAT(popups().shown, SizeIs(1));
        EXPECT_EQ(popups().shown[0]->name(), name.substr(0, 2047)) << length;
    }
}

// Three cases in which no popup can be shown. In each one the sound still plays, so only the popup
// is skipped.
TEST_F(Notifications, NoPopupWithoutANameAProtocolOrThePopupPlugin) {
    // No display name.
    const host::Contact c = contactAnswering(host::kAvatarWillFetch);
    protocols().displayNames[c] = std::nullopt;
    ASSERT_NE(start(), nullptr);
    avatarChanged(c);
    EXPECT_THAT(soundsPlayed(), SizeIs(1));
    EXPECT_THAT(popups().shown, IsEmpty());

    // No protocol: an arrival acknowledged for a contact that has none.
    host().reset();
    db().setByte(0, kModule, "Popup_Notify", 1);
    // The contact is made straight through the host service, so no protocol is attached to it.
    const auto bare = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    protocols().add("ICQ");
    ASSERT_NE(start(), nullptr);
    protocols().ackAvatar("ICQ", bare, host::kAckSuccess, std::string("C:\\Avatars\\a.png"));
    EXPECT_THAT(soundsPlayed(), SizeIs(1));
    EXPECT_THAT(popups().shown, IsEmpty());
    // Without a protocol the popup is skipped, but the picture setting is still written from the
    // acknowledgement.
    EXPECT_EQ(db().text(bare, "ContactPhoto", "File"), "C:\\Avatars\\a.png");

    // No PopUp plug-in.
    host().reset();
    // Both popup services are withdrawn. The test then expects the sound and no recorded host
    // error.
    host().withdraw(names::kAddPopup);
    host().withdraw(names::kPopupGetContact);
    const host::Contact d = contactAnswering(host::kAvatarWillFetch);
    ASSERT_NE(start(), nullptr);
    avatarChanged(d);
    EXPECT_THAT(soundsPlayed(), SizeIs(1));
    EXPECT_THAT(records().hostErrors, IsEmpty());
}

// Click tests. The send-message and user-details services are replaced by stubs that record each
// call and whether any popup was still open when it ran.
class PopupClicks : public Notifications {
protected:
    // The action's call, and whether the popup was still open when it ran.
    struct Seen {
        std::string service;
        host::Contact contact;
        host::LParam lParam;
        bool popupOpen;
        friend void PrintTo(const Seen& s, std::ostream* os) {
            *os << s.service << " contact " << s.contact << " lParam " << s.lParam
                << (s.popupOpen ? ", popup open" : ", popup closed");
        }
    };
    std::vector<Seen> seen;

    // The case loop calls SetUp again after host().reset(), so each case starts with an empty
    // record and freshly provided stubs.
    void SetUp() override {
        Notifications::SetUp();
        seen.clear();
        for (const char* service : {names::kSendMessageCommand, names::kShowUserDetails}) {
            const std::string name = service;
            // Captures name by value, so each stub records its own service name, and this, so it
            // can reach seen.
            host().provide(name, [this, name](host::WParam w, host::LParam l) -> host::Result {
                // openCount is read while the action runs, so popupOpen shows whether the action
                // came before the close.
                seen.push_back({name, static_cast<host::Contact>(w), l, popups().openCount() > 0});
                return 0;
            });
        }
    }
};

// Click actions, from the case table. 0 closes only and 1 opens the viewer. 2 opens the message
// window and 3 the contact's details. 4 is out of range and closes only. By default a left click
// opens the viewer and a right click closes only. Every click closes the popup exactly once.
TEST_F(PopupClicks, EachClickRunsItsActionThenClosesThePopup) {
    struct Case {
        const char* what;
        int left, right;  // -1: not stored
        bool leftButton;
        const char* service;  // the action's call, or null
        bool viewer;          // the action opens the contact's history viewer
    } cases[] = {
        {"left, default: the viewer", -1, -1, true, nullptr, true},
        {"right, default: close only", -1, -1, false, nullptr, false},
        {"left 0: close only", 0, -1, true, nullptr, false},
        {"left 2: message window", 2, -1, true, names::kSendMessageCommand, false},
        {"right 3: details", -1, 3, false, names::kShowUserDetails, false},
        {"right 2: message window", -1, 2, false, names::kSendMessageCommand, false},
        {"right 1: the viewer", -1, 1, false, nullptr, true},
        {"left 4: out of range", 4, -1, true, nullptr, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        host().reset();
        SetUp();
        if (k.left >= 0) db().setByte(0, kModule, "Left_Click", static_cast<std::uint8_t>(k.left));
        if (k.right >= 0) db().setByte(0, kModule, "Right_Click", static_cast<std::uint8_t>(k.right));
        // A second contact is added first, so the viewer check can show that the viewer belongs to
        // the popup's contact and not simply to some contact.
        const host::Contact other = addContact("ICQ", 654);
        protocols().displayNames[other] = "Carol";
        const host::Contact c = contactAnswering(host::kAvatarWillFetch);
        protocols().displayNames[c] = "Bob";
        ASSERT_NE(start(), nullptr);
        avatarChanged(c);
        ASSERT_EQ(popups().openCount(), 1u);

        EXPECT_TRUE(k.leftButton ? popups().leftClick(0) : popups().rightClick(0));
        EXPECT_EQ(popups().openCount(), 0u);
        EXPECT_EQ(popups().shown[0]->closeRequests, 1);
        // The viewer is the popup contact's, and only one.
        const auto viewers = facetrove_windows::windowsTitled("Avatars History: Bob");
        EXPECT_THAT(viewers, SizeIs(k.viewer ? 1u : 0u));
        if (k.viewer && viewers.size() == 1) {
            EXPECT_TRUE(IsWindowVisible(viewers[0]));
            // The viewer keeps its contact handle in GWLP_USERDATA, which ties it to the popup's
            // contact.
            EXPECT_EQ(static_cast<host::Contact>(GetWindowLongPtrA(viewers[0], GWLP_USERDATA)), c);
        }
        EXPECT_THAT(facetrove_windows::windowsTitled("Avatars History: Carol"), IsEmpty());
        if (k.service) {
            ASSERT_THAT(seen, SizeIs(1));
            EXPECT_EQ(seen[0].service, k.service);
            EXPECT_EQ(seen[0].contact, c);
            EXPECT_EQ(seen[0].lParam, 0);
            EXPECT_TRUE(seen[0].popupOpen) << "the action runs before the popup closes";
        } else {
            EXPECT_THAT(seen, IsEmpty());
        }
    }
}

TEST_F(PopupClicks, AnActionNumberThatIsASystemMessageDoesNotReachTheActionWindow) {
    // A hand-edited 16 is WM_CLOSE: the action window must survive it.
    db().setByte(0, kModule, "Left_Click", 16);
    db().setByte(0, kModule, "Right_Click", 3);
    const host::Contact c = contactAnswering(host::kAvatarWillFetch);
    ASSERT_NE(start(), nullptr);
    avatarChanged(c);
    avatarChanged(c);
    ASSERT_EQ(popups().openCount(), 2u);
    // The left click with action 16 closes popup 0 and runs no action.
    popups().leftClick(0);
    EXPECT_EQ(popups().openCount(), 1u);
    EXPECT_THAT(seen, IsEmpty());
    // The right click on the other popup still reaches the details service, so the action window
    // survived the value 16.
    popups().rightClick(1);
    ASSERT_THAT(seen, SizeIs(1));
    EXPECT_EQ(seen[0].service, names::kShowUserDetails);
}

// The contact is deleted while its popup is still open. The click then closes the popup and finds
// no contact to open a viewer for.
TEST_F(PopupClicks, APopupOfADeletedContactOpensNoViewer) {
    // The popup outlives its contact: a click on it then only closes it.
    const host::Contact c = contactAnswering(host::kAvatarWillFetch);
    protocols().displayNames[c] = "Bob";
    ASSERT_NE(start(), nullptr);
    avatarChanged(c);
    ASSERT_EQ(popups().openCount(), 1u);
    deleteContact(c);
    EXPECT_TRUE(popups().leftClick(0));
    EXPECT_EQ(popups().openCount(), 0u);
    EXPECT_THAT(facetrove_windows::windowsTitled("Avatars History: Bob"), IsEmpty());
}

// Calls the plug-in's popup procedure directly with messages other than clicks. None of them may
// run an action or close the popup.
TEST_F(PopupClicks, OtherMessagesToThePopupRunNoAction) {
    const host::Contact c = contactAnswering(host::kAvatarWillFetch);
    ASSERT_NE(start(), nullptr);
    avatarChanged(c);
    const auto proc = reinterpret_cast<WNDPROC>(lastPopup().windowProcedure);
    HWND w = static_cast<HWND>(popups().shown[0]->window);
    for (UINT message : {WM_NULL, WM_CREATE, WM_DESTROY, WM_MOVE, WM_PAINT, WM_TIMER}) CallWindowProcA(proc, w, message, 0, 0);
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_EQ(popups().openCount(), 1u);
}

// The road of an avatar change, played as a scenario of the front end.
TEST_F(FacetroveTest, TheRoadOfAnAvatarChangePlaysAsAScenario) {
    // The script of front-end steps. Judged by the expected transcript lines, the first
    // acknowledgement yields the "Avatar changed" popup, which the right click closes. After the
    // protocol's answer changes, the second acknowledgement yields "Avatar removed", which the
    // left click closes. Uninstalling then reaches the uninstaller service.
    const std::string text = R"(
protocol ICQ avatar=1
contact bob proto=ICQ
identifier bob ICQ dword 321
display-name bob Bob
load facetrove.dll
modules-loaded
status bob 40072
ack-avatar bob 0 C:\Avatars\321.png
popup-click right
protocol ICQ avatar=2
ack-avatar bob 108
popup-click left 2
uninstall facetrove.dll 1 1 C:\nowhere
dump
)";
    sandbox::Scenario s = sandbox::parseScenario(text);
    // An empty error means the parser understood every line of the script.
    ASSERT_THAT(s.error, IsEmpty());
    std::ostringstream transcript;
    sandbox::ScenarioContext ctx;
    ctx.pluginFolder = binFolder();
    ctx.transcript = &transcript;
    std::string error;
    // On failure, both the runner's error and the whole transcript are printed.
    ASSERT_TRUE(sandbox::runScenario(s, ctx, "road", &error)) << error << "\n" << transcript.str();

    const std::string out = transcript.str();
    // Each expected line is matched as a substring of the transcript, so only its presence is
    // checked, not its order.
    for (const char* line : {"avatar requested: ICQ/GetAvatarInformation for contact",
                             "sound played: AvatarChangedSound", "popup 1: \"Bob\" / \"Avatar changed\"",
                             "popup 1 closed", "popup 2: \"Bob\" / \"Avatar removed\"", "popup 2 closed",
                             "uninstaller call: PluginUninstaller/RemoveSkinSound \"AvatarChangedSound\""})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    for (const char* part : {"\"protocols\"", "\"popups\"", "\"contactWindows\"", "\"uninstaller\""})
        EXPECT_NE(out.find(part), std::string::npos) << "the state dump holds " << part;
    const host::Contact bob = ctx.contacts.at("bob");
    // After the run the picture setting still holds the arrival's path, since the default leaves
    // it in place on removal. The arrival flag is gone, because the removal was announced.
    EXPECT_EQ(db().text(bob, "ContactPhoto", "File"), "C:\\Avatars\\321.png");
    EXPECT_FALSE(db().has(bob, kModule, "Avatar")) << "removed after the arrival";
}

}  // namespace
