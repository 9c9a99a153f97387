// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Many contacts, many threads: 50 contacts of two protocols come online at
// once and their avatars are acknowledged from four protocol threads, each
// contact two to five times (some pictures repeated, duplicates skipped),
// most of them within the same second, while the user has one contact's
// viewer open and applies the options page. Afterwards every picture is
// accounted for. ctest repeats the run; --gtest_repeat=N runs it N times.
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>

#include "digest_text.h"
#include "facetrove/history_names.h"
#include "facetrove_support.h"
#include "facetrove_windows.h"
#include "sandbox/options_dialog.h"

using namespace testing_support;
using facetrove_windows::filesUnder;
using facetrove_windows::TempFolder;
namespace names = host::names;

namespace {

constexpr int kContacts = 50;
constexpr int kPictures = 6;

struct Library {
    const char* name;
    std::vector<std::string> files;  // beside the plug-in
};

class Stress : public FacetroveTest, public ::testing::WithParamInterface<Library> {
protected:
    struct Someone {
        host::Contact handle;
        std::string protocol;
        sandbox::ContactIdentifier id;
        std::set<int> pictures;  // the distinct pictures its protocol delivered
    };

    std::string history() const { return temp.path() + "History\\"; }

    std::string folderOf(const Someone& s) const {
        facetrove::ContactIdentifier id;
        id.type = static_cast<host::ContactInfoType>(s.id.type);
        id.number = s.id.number;
        id.text = s.id.text;
        std::string folder;
        EXPECT_TRUE(facetrove::contactFolderPath(history(), s.protocol, id, &folder));
        return folder;
    }

    TempFolder temp;
};

TEST_P(Stress, EveryPictureIsAccountedForAfterABurstFromFourProtocolThreads) {
    db().setText(0, kModule, "History_Folder", history());
    db().setByte(0, kModule, "Duplicated", 1);
    db().setByte(0, kModule, "Compression", 1);
    sandbox::answers().clock = sandbox::LocalTime{2004, 10, 21, 9, 5, 14, 0};

    // Pictures the protocols deliver: distinct colours, so distinct bytes.
    facetrove_windows::makeFolders(temp.path() + "in\\");
    std::vector<std::string> pictures, bytes;
    for (int k = 0; k < kPictures; ++k) {
        bytes.push_back(facetrove_windows::bmpBytes(4, 3, 0x00102030u * static_cast<std::uint32_t>(k + 1)));
        pictures.push_back(temp.path() + "in\\picture" + std::to_string(k) + ".bmp");
        facetrove_windows::writeFile(pictures.back(), bytes.back());
    }

    // Two protocols of two threads each; ICQ numbers and Jabber texts, some
    // of them names that must be changed to be folders ("a:b" beside "a_b").
    std::vector<Someone> people;
    for (const char* protocol : {"ICQ", "JABBER"}) protocols().add(protocol).threads = 2;
    for (int i = 0; i < kContacts; ++i) {
        Someone s;
        s.protocol = i % 2 ? "JABBER" : "ICQ";
        s.handle = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
        host().call(names::kAddToContact, s.handle, s.protocol.c_str());
        if (s.protocol == "ICQ") s.id = sandbox::ContactIdentifier::dword(1000 + i);
        else if (i % 10 == 1) s.id = sandbox::ContactIdentifier::textValue("odd:" + std::to_string(i));
        else if (i % 10 == 3) s.id = sandbox::ContactIdentifier::textValue("odd_" + std::to_string(i - 2));
        else s.id = sandbox::ContactIdentifier::textValue("user" + std::to_string(i) + "@example.org");
        protocols().find(s.protocol)->identifiers[s.handle] = s.id;
        protocols().displayNames[s.handle] = "Person " + std::to_string(i);
        people.push_back(s);
    }

    ASSERT_NE(facetrove_windows::startCopy(temp.path() + "plugin\\", GetParam().files), nullptr);

    // The user's side: one contact's viewer and the options dialog.
    ASSERT_EQ(host().call(names::kFacetroveContactMenuItem, people[0].handle, 0), 0);
    const auto viewers = facetrove_windows::windowsTitled("Avatars History: Person 0");
    ASSERT_THAT(viewers, SizeIs(1));
    ASSERT_TRUE(sandbox::OptionsDialog::get().open());

    protocols().beginBurst();
    for (const Someone& s : people) protocols().setStatus(s.handle, host::kStatusOnline);
    for (int i = 0; i < kContacts; ++i) {
        const int times = 2 + i % 4;
        for (int j = 0; j < times; ++j) {
            // Every other delivery repeats the contact's previous picture.
            const int k = (i + j / 2) % kPictures;
            people[i].pictures.insert(k);
            protocols().ackAvatar(people[i].protocol, people[i].handle, host::kAckSuccess, pictures[k]);
        }
    }
    sandbox::OptionsDialog::get().postApply();  // taken while the protocol threads work
    protocols().endBurst();

    // Each contact came online once: one request, one announcement.
    EXPECT_EQ(requests().size(), static_cast<std::size_t>(kContacts));
    EXPECT_EQ(popups().shown.size(), static_cast<std::size_t>(kContacts));
    EXPECT_EQ(soundsPlayed().size(), static_cast<std::size_t>(kContacts));

    std::set<std::string> folders;
    for (const Someone& s : people) {
        SCOPED_TRACE(s.protocol + " " + (s.id.text.empty() ? std::to_string(s.id.number) : s.id.text));
        const std::string folder = folderOf(s);
        EXPECT_TRUE(folders.insert(folder).second) << "two contacts in one folder: " << folder;
        // One history file per distinct picture, each with its entry, and
        // no file without an entry or entry without a file.
        const std::vector<std::string> files = filesUnder(folder);
        std::vector<std::string> entries = db().names(s.handle, "AvatarsHistory");
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, files);
        std::set<std::string> stored, sent;
        for (const auto& e : entries) stored.insert(db().text(s.handle, "AvatarsHistory", e).value_or("(none)"));
        for (int k : s.pictures) sent.insert(digestText(bytes[static_cast<std::size_t>(k)]));
        EXPECT_EQ(stored, sent);
        EXPECT_EQ(entries.size(), s.pictures.size());
        EXPECT_EQ(db().number(s.handle, kModule, "Avatar"), 1u);
    }

    // The open viewer holds the contact's files, newest first.
    std::vector<std::string> expected;
    for (const auto& f : filesUnder(folderOf(people[0]))) expected.push_back(facetrove::entryFromFileName(f));
    std::sort(expected.rbegin(), expected.rend());
    std::vector<std::string> shown;
    HWND list = GetDlgItem(viewers[0], IDC_FT_VIEWER_LIST);
    for (int i = 0; i < static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i) {
        char line[300] = "";
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
        shown.push_back(line);
    }
    EXPECT_EQ(shown, expected);
    // Nothing outside the history folder's contact folders.
    for (const auto& f : filesUnder(temp.path()))
        EXPECT_TRUE(f.rfind("History\\", 0) == 0 || f.rfind("in\\", 0) == 0 || f.rfind("plugin\\", 0) == 0) << f;
    // The end of the test stops the plug-in with popups and the viewer still
    // open: no host error, no leak (checked as every test ends).
}

INSTANTIATE_TEST_SUITE_P(Libraries, Stress,
                         ::testing::Values(Library{"PlainCopy", {}}, Library{"Pictoforge", {"Pictoforge.dll"}}),
                         [](const ::testing::TestParamInfo<Library>& info) { return std::string(info.param.name); });

}  // namespace
