// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar history store against hostile input and faults: identifiers
// with every character a path must not hold, history folders near the path
// limit, arrived files that are missing, folders or empty, and protocols
// answering results nobody defined. For each: no crash, nothing written
// outside the history folder, every file stored before still there, and an
// index entry exactly for each history file.
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "facetrove_support.h"
#include "facetrove_windows.h"
#include "sandbox/services.h"

using namespace testing_support;
using facetrove_windows::filesUnder;
using facetrove_windows::TempFolder;
namespace names = host::names;
using sandbox::ContactIdentifier;

namespace {

class Hostile : public FacetroveTest {
protected:
    TempFolder temp;
    std::string historyFolder;

    void SetUp() override {
        FacetroveTest::SetUp();
        historyFolder = temp.path() + "History\\";
        sandbox::answers().clock = sandbox::LocalTime{2004, 10, 21, 9, 5, 14, 0};
    }
    void start(bool duplicates = true) {
        db().setText(0, kModule, "History_Folder", historyFolder);
        db().setByte(0, kModule, "Avatars_History", 1);
        db().setByte(0, kModule, "Duplicated", duplicates ? 1 : 0);
        ASSERT_NE(facetrove_windows::startCopy(temp.path() + "plugin\\"), nullptr);
    }
    std::string arrived(const std::string& bytes) {
        facetrove_windows::makeFolders(temp.path() + "in\\");
        const std::string path = temp.path() + "in\\avatar.png";
        facetrove_windows::writeFile(path, bytes);
        return path;
    }
    host::Contact textContact(const std::string& protocol, const std::string& id) {
        protocols().add(protocol);
        const host::Contact c = addContact(protocol);
        protocols().find(protocol)->identifiers[c] = ContactIdentifier::textValue(id);
        return c;
    }
    std::vector<std::string> index(host::Contact c) { return db().names(c, "AvatarsHistory"); }
    // Files under the test's folder outside the history folder, the arrived
    // file and the plug-in copy.
    std::vector<std::string> strayFiles() {
        std::vector<std::string> out;
        for (const auto& f : filesUnder(temp.path()))
            if (f.rfind("History\\", 0) != 0 && f.rfind("in\\", 0) != 0 && f.rfind("plugin\\", 0) != 0 &&
                f != "outside.txt")
                out.push_back(f);
        return out;
    }
};

TEST_F(Hostile, EveryForbiddenPathCharacterStaysOneLevelInsideTheProtocolFolder) {
    std::vector<std::string> ids;
    for (char c : std::string("\\/:*?\"<>|")) {
        ids.push_back(std::string(1, c));
        ids.push_back(std::string("a") + c + "b");
    }
    for (int c = 1; c < 0x20; ++c) ids.push_back(std::string("ctl") + static_cast<char>(c));
    for (const char* s : {".", "..", "...", " ", ". .", "..\\..\\..\\escape", "../../escape", "C:\\Windows",
                          "\\\\server\\share", "CON", "con.txt", "Nul", "AUX.png", "PRN", "COM1", "com9.x", "LPT1",
                          "lpt9.log"})
        ids.push_back(s);
    // The longest identifier whose history file still fits the path limit
    // (259 characters and the terminator), and one longer, whose file would
    // not.
    const std::string longest(259 - (historyFolder + "ICQ\\\\").size() - 24, 'x');
    ids.push_back(longest);
    ids.push_back(longest + "x");
    const std::size_t tooLong = ids.size() - 1;
    // Something stored before, in the history folder and beside it.
    facetrove_windows::makeFolders(historyFolder + "ICQ\\old\\");
    facetrove_windows::writeFile(historyFolder + "ICQ\\old\\2004-10-21 09h05m14s.png", "old");
    facetrove_windows::writeFile(temp.path() + "outside.txt", "outside");

    std::vector<host::Contact> contacts;
    for (const auto& id : ids) contacts.push_back(textContact("ICQ", id));
    start(false);
    for (std::size_t i = 0; i < contacts.size(); ++i)
        protocols().ackAvatar("ICQ", contacts[i], host::kAckSuccess, arrived("picture " + std::to_string(i)));

    std::size_t stored = 0;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        SCOPED_TRACE("identifier #" + std::to_string(i));
        EXPECT_THAT(index(contacts[i]), SizeIs(i == tooLong ? 0u : 1u));
        stored += index(contacts[i]).size();
    }
    EXPECT_EQ(stored, ids.size() - 1);
    const std::string longestFile = historyFolder + "ICQ\\" + longest + "\\2004-10-21 09h05m14s.png";
    EXPECT_EQ(longestFile.size(), 259u);
    EXPECT_TRUE(facetrove_windows::exists(longestFile));
    const auto files = filesUnder(historyFolder + "ICQ\\");
    EXPECT_EQ(files.size(), stored + 1) << "one file per arrival, and the old one";
    for (const auto& f : files) EXPECT_EQ(std::count(f.begin(), f.end(), '\\'), 1) << f;
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    EXPECT_TRUE(facetrove_windows::exists(temp.path() + "outside.txt"));
    EXPECT_TRUE(facetrove_windows::exists(historyFolder + "ICQ\\old\\2004-10-21 09h05m14s.png"));

    // Deleting every contact removes only their own files.
    for (host::Contact c : contacts) deleteContact(c);
    EXPECT_EQ(filesUnder(historyFolder), std::vector<std::string>{"ICQ\\old\\2004-10-21 09h05m14s.png"});
    EXPECT_TRUE(facetrove_windows::exists(temp.path() + "outside.txt"));
}

TEST_F(Hostile, HistoryFolderPathsAroundTheLimitStoreWholeOrNothing) {
    // A history folder of exactly 200 characters; protocol names of growing
    // length carry the history file, then the contact folder, then the
    // protocol folder across the limit of 259 characters (260 with the
    // terminator). The contact's identifier is 1: contact folder = history
    // folder + protocol + "\\1\\" (3 more), history file = contact folder +
    // "2004-10-21 09h05m14s.png" (24 more).
    std::string deep = temp.path() + "History\\";
    while (deep.size() < 200) deep += std::string(std::min<std::size_t>(40, 199 - deep.size()), 'd') + "\\";
    ASSERT_EQ(deep.size(), 200u);
    historyFolder = deep;
    facetrove_windows::makeFolders(historyFolder);
    struct Case {
        std::size_t protocol;    // length of the protocol name
        std::size_t fileLength;  // of the history file's full path
        bool stored;
    } cases[] = {
        {1, 228, true},    {31, 258, true},
        {32, 259, true},   // the last that stores
        {33, 260, false},  // the first that does not
        {34, 261, false},  {56, 283, false},  // the contact folder itself 259 characters
        {57, 284, false},  // the contact folder 260: none
        {59, 286, false},  // the protocol folder 259
        {60, 287, false},  // the protocol folder 260
    };
    std::vector<host::Contact> contacts;
    for (const auto& k : cases) contacts.push_back(addContact("P" + std::string(k.protocol - 1, 'p'), 1));
    start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string protocol = "P" + std::string(cases[i].protocol - 1, 'p');
        protocols().ackAvatar(protocol, contacts[i], host::kAckSuccess, arrived(protocol));
    }

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        SCOPED_TRACE("protocol name of " + std::to_string(k.protocol) + " characters");
        const std::string protocol = "P" + std::string(k.protocol - 1, 'p');
        const std::string file = protocol + "\\1\\2004-10-21 09h05m14s.png";
        ASSERT_EQ(historyFolder.size() + file.size(), k.fileLength);
        EXPECT_EQ(index(contacts[i]), k.stored ? std::vector<std::string>{"2004-10-21 09h05m14s.png"}
                                                : std::vector<std::string>{});
        if (k.stored) expected.push_back(file);
        // Without a contact folder nothing is made for the contact, not even its protocol folder.
        if (historyFolder.size() + k.protocol + 3 > 259) {
            EXPECT_FALSE(facetrove_windows::exists(historyFolder + protocol));
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesUnder(historyFolder), expected);
    EXPECT_THAT(records().messageBoxes, IsEmpty());
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

TEST_F(Hostile, ArrivedFilesThatAreMissingOrFoldersStoreNothingAndSayNothing) {
    const host::Contact c = addContact("ICQ", 321);
    start();
    const std::string folder = historyFolder + "ICQ\\321\\";
    protocols().ackAvatar("ICQ", c, host::kAckSuccess, arrived("kept"));
    ASSERT_THAT(index(c), SizeIs(1));
    const std::string kept = index(c)[0];

    facetrove_windows::makeFolders(temp.path() + "in\\folder.png\\");
    const std::string cases[] = {temp.path() + "in\\missing.png", temp.path() + "in\\folder.png",
                                 temp.path() + "in\\*.png", "", "\\\\?\\", std::string(400, 'a') + ".png"};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        protocols().ackAvatar("ICQ", c, host::kAckSuccess, path);
        EXPECT_EQ(db().text(c, "ContactPhoto", "File"), path.substr(0, 259)) << "the contact setting is written";
    }
    EXPECT_EQ(index(c), std::vector<std::string>{kept});
    EXPECT_EQ(filesUnder(folder), std::vector<std::string>{kept});
    EXPECT_THAT(records().messageBoxes, IsEmpty());
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

TEST_F(Hostile, UnknownProtocolResultsRaiseNothingAndStoreNothing) {
    const host::Contact c = addContact("ICQ", 321);
    db().setWord(c, "ICQ", "Status", host::kStatusOffline);
    db().setByte(0, kModule, "Popup_Enable", 1);
    protocols().find("ICQ")->avatar.result = 7;
    start();
    setStatus(c, host::kStatusOnline);
    EXPECT_THAT(requests(), SizeIs(1));
    for (std::int32_t result : {1, 2, 55, -1, 0x7FFFFFFF}) protocols().ackAvatar("ICQ", c, result, arrived("x"));
    EXPECT_THAT(soundsPlayed(), IsEmpty());
    EXPECT_THAT(popupTexts(), IsEmpty());
    EXPECT_THAT(index(c), IsEmpty());
    EXPECT_FALSE(facetrove_windows::exists(historyFolder + "ICQ\\321"));
    EXPECT_THAT(records().messageBoxes, IsEmpty());
    // The plug-in is still in order: a real arrival is stored.
    protocols().ackAvatar("ICQ", c, host::kAckSuccess, arrived("y"));
    EXPECT_THAT(index(c), SizeIs(1));
}

TEST_F(Hostile, TextsStoredWhereNumbersBelongAreReleasedAndCountAsAbsent) {
    // A hand-edited profile: words and bytes stored as text. The host hands
    // each read out as its own copy, which must be released.
    const host::Contact c = addContact("ICQ", 321);
    db().setText(c, "ICQ", "Status", "online");
    db().setText(c, "CList", "Hidden", "1");
    db().setText(c, kModule, "Avatar", "1");
    db().setText(0, kModule, "Autoload", "0");
    protocols().find("ICQ")->avatar.result = host::kAvatarNone;
    start();
    protocols().ackStatus("ICQ", host::kStatusInvisible);  // the all-contacts pass reads all three
    // "Status" counts as absent (offline): not asked; "Autoload" as absent (on).
    EXPECT_THAT(requests(), IsEmpty());
    EXPECT_THAT(sandbox::liveTexts(), IsEmpty()) << "text(s) not released";
}

TEST_F(Hostile, AReadOnlyHistoryFileIsReportedByTheViewerAndKeptByTheCleanup) {
    const host::Contact c = addContact("ICQ", 321);
    protocols().displayNames[c] = "Bob";
    const std::string folder = historyFolder + "ICQ\\321\\";
    facetrove_windows::makeFolders(folder);
    const std::string name = "2004-10-21 09h05m14s.png";
    facetrove_windows::writeFile(folder + name, "read-only picture");
    ASSERT_TRUE(SetFileAttributesA((folder + name).c_str(), FILE_ATTRIBUTE_READONLY));
    db().setText(c, "AvatarsHistory", name, "digest");
    start();

    ASSERT_EQ(host().call(names::kFacetroveContactMenuItem, c, 0), 0);
    const auto viewers = facetrove_windows::windowsTitled("Avatars History: Bob");
    ASSERT_THAT(viewers, SizeIs(1));
    ASSERT_EQ(SendDlgItemMessageA(viewers[0], IDC_FT_VIEWER_LIST, LB_GETCURSEL, 0, 0), 0);
    facetrove_windows::click(viewers[0], IDC_FT_VIEWER_DELETE);
    ASSERT_THAT(records().messageBoxes, SizeIs(1));
    EXPECT_EQ(records().messageBoxes[0].text, "The file can't be removed");
    EXPECT_EQ(records().messageBoxes[0].caption, "Facetrove");
    EXPECT_TRUE(facetrove_windows::exists(folder + name));
    EXPECT_TRUE(db().has(c, "AvatarsHistory", name)) << "the entry stays with its file";
    EXPECT_EQ(SendDlgItemMessageA(viewers[0], IDC_FT_VIEWER_LIST, LB_GETCOUNT, 0, 0), 1);

    // The contact deleted with its viewer open: the viewer closes, the file
    // that cannot go stays, and so does its folder.
    deleteContact(c);
    EXPECT_FALSE(IsWindow(viewers[0]));
    EXPECT_TRUE(facetrove_windows::exists(folder + name));
    SetFileAttributesA((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
