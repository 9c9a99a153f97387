// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar plug-in's history viewer, opened through its contact-menu
// service over history folders that the tests write, and driven by the
// messages that a user's clicks and keys send: the newest-first list, the
// preview by each of the three loaders, opening a picture, deleting entries
// by button and by key, one viewer per contact, and the saved placement.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "facetrove_windows.h"
#include "host/host_records.h"
#include "sandbox/intercept.h"
#include "sandbox/langpack.h"
#include "sandbox/protocols.h"

using namespace facetrove_windows;
using testing_support::binFolder;
namespace names = host::names;

namespace {

constexpr char kTitle[] = "Avatars History: ";

class HistoryViewer : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Its acknowledgements come from threads of its own, as a network
        // protocol's do: the store reaches the viewer across threads.
        sandbox::protocols().add("ICQ").threads = 2;
        bob_ = addContact("ICQ", sandbox::ContactIdentifier::dword(321), "Bob");
        bobFolder_ = history_.path() + "ICQ\\321\\";
    }

    host::Contact addContact(const std::string& protocol, const sandbox::ContactIdentifier& id, const std::string& name) {
        const auto c = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
        if (!protocol.empty()) {
            host().call(names::kAddToContact, c, protocol.c_str());
            sandbox::protocols().add(protocol).identifiers[c] = id;
        }
        sandbox::protocols().displayNames[c] = name;
        return c;
    }

    // The plug-in (a copy, with the named libraries beside it) over the
    // test's history folder; false, with the test failed, when a file is
    // missing or the copy does not load.
    bool start(const std::vector<std::string>& libraries = {}) {
        db().setText(0, "Facetrove", "History_Folder", history_.path());
        const std::string path = pluginCopy(bin_.path(), libraries);
        EXPECT_FALSE(path.empty()) << "the plug-in or a library is not in " << binFolder() << ": the build makes them all";
        if (path.empty()) return false;
        std::string error;
        const bool loaded = host().load(path, &error) != nullptr;
        EXPECT_TRUE(loaded) << error;
        host().modulesLoaded();
        return loaded;
    }

    // The contact-menu item's service; the viewer is found by its title.
    HWND open(host::Contact contact, const std::string& name) {
        EXPECT_EQ(host().call(names::kFacetroveContactMenuItem, contact, 0), 0);
        const auto found = windowsTitled(kTitle + name);
        EXPECT_THAT(found, SizeIs(1)) << "viewers titled \"" << kTitle << name << "\"";
        return found.size() == 1 ? found[0] : nullptr;
    }

    void put(const std::string& folder, const std::string& name, const std::string& bytes) {
        makeFolders(folder);
        writeFile(folder + name, bytes);
    }
    void put(const std::string& name, const std::string& bytes) { put(bobFolder_, name, bytes); }

    static std::vector<std::string> lines(HWND viewer) {
        std::vector<std::string> out;
        HWND list = GetDlgItem(viewer, IDC_FT_VIEWER_LIST);
        const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char line[300] = "";
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
            out.push_back(line);
        }
        return out;
    }
    static int selection(HWND viewer) {
        return static_cast<int>(SendDlgItemMessageA(viewer, IDC_FT_VIEWER_LIST, LB_GETCURSEL, 0, 0));
    }
    static HGDIOBJ preview(HWND viewer) {
        return reinterpret_cast<HGDIOBJ>(
            SendDlgItemMessageA(viewer, IDC_FT_VIEWER_PREVIEW, BM_GETIMAGE, IMAGE_BITMAP, 0));
    }
    static SIZE previewSize(HWND viewer) { return bitmapSize(preview(viewer)); }
    static bool deleteEnabled(HWND viewer) {
        return IsWindowEnabled(GetDlgItem(viewer, IDC_FT_VIEWER_DELETE)) != FALSE;
    }
    static bool released(HGDIOBJ bitmap) { return GetObjectType(bitmap) == 0; }

    // A click on a line: the list selects it and tells the viewer.
    static void select(HWND viewer, int index) {
        HWND list = GetDlgItem(viewer, IDC_FT_VIEWER_LIST);
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(IDC_FT_VIEWER_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    static void pressDeleteKey(HWND viewer) {
        HWND list = GetDlgItem(viewer, IDC_FT_VIEWER_LIST);
        SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0x00530001);
        SendMessageA(list, WM_KEYUP, VK_DELETE, 0xC0530001);
    }

    TempFolder history_, bin_;
    host::Contact bob_ = 0;
    std::string bobFolder_;
};

TEST_F(HistoryViewer, OpensNewestFirstWithTheNewestSelectedAndPreviewed) {
    // Picture files are found by content: BMP bytes under any extension load
    // through the host, and their sizes tell which file is shown.
    put("2004-10-21 09h05m14s.png", bmpBytes(2, 2, 0x0000FF));
    put("2004-11-02 18h00m00s.png", bmpBytes(7, 5, 0x00FF00));
    put("2004-10-21 09h05m15s.jpg", bmpBytes(3, 3, 0xFF0000));
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);

    EXPECT_EQ(lines(viewer),
              (std::vector<std::string>{"2004-11-02 18h00m00s", "2004-10-21 09h05m15s", "2004-10-21 09h05m14s"}));
    EXPECT_EQ(selection(viewer), 0);
    EXPECT_EQ(previewSize(viewer).cx, 7);
    EXPECT_EQ(previewSize(viewer).cy, 5);
    EXPECT_TRUE(deleteEnabled(viewer));
    EXPECT_TRUE(IsWindowVisible(viewer));
    EXPECT_NE(SendMessageA(viewer, WM_GETICON, ICON_SMALL, 0), 0) << "the plug-in's icon";
    EXPECT_EQ(GetFocus(), GetDlgItem(viewer, IDC_FT_VIEWER_LIST));

    // Another line: its picture, and the bitmap shown before is released.
    HGDIOBJ first = preview(viewer);
    select(viewer, 2);
    EXPECT_EQ(previewSize(viewer).cx, 2);
    EXPECT_TRUE(released(first));
}

// The lines as the folder search meets the files, last first: the order in
// which the viewer fills its list before sorting.
std::vector<std::string> filledOrder(const std::string& folder) {
    std::vector<std::string> order;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return order;
    do {
        const std::string name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() > 4)
            order.insert(order.begin(), name.substr(0, name.size() - 4));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return order;
}

TEST_F(HistoryViewer, OrdersLinesNewestFirstKeepingTheOrderOfEqualKeys) {
    // Each group holds lines of one key, groups newest first; within a group
    // the lines keep the order in which they were filled.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::vector<std::string>> groups;
    } cases[] = {
        {"time-stamped names",
         {"2003-01-01 00h00m00s.gif", "2004-10-21 09h05m14s.bmp", "2004-10-21 09h05m14s (2).png",
          "2004-10-21 09h05m14s (3).jpg", "2010-12-31 23h59m59s.jpg", "1999-05-05 05h05m05s.bmp"},
         {{"2010-12-31 23h59m59s"},
          {"2004-10-21 09h05m14s", "2004-10-21 09h05m14s (2)", "2004-10-21 09h05m14s (3)"},
          {"2003-01-01 00h00m00s"},
          {"1999-05-05 05h05m05s"}}},
        // Names without a time stamp follow; a short line keys on what it
        // has; names of four characters or fewer have no line.
        {"foreign and short names",
         {"notes.txt", "a.bmp", "x.ab", ".bmp", "2004-10.bmp", "-5.png", "zz top.gif", "2004-10-21 09h05m14s.bmp"},
         {{"2004-10-21 09h05m14s"}, {"2004-10"}, {"notes", "a", "-5", "zz top"}}},
    };
    ASSERT_TRUE(start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeTree(history_.path() + "ICQ");
        for (const auto& f : c.files) put(f, bmpBytes(1, 1, 0));
        makeFolders(bobFolder_ + "2011-01-01 00h00m00s.bmp");  // a folder is no entry
        const std::vector<std::string> filled = filledOrder(bobFolder_);
        auto rank = [&](const std::string& line) { return std::find(filled.begin(), filled.end(), line) - filled.begin(); };
        std::vector<std::string> expected;
        for (auto group : c.groups) {
            std::sort(group.begin(), group.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
            expected.insert(expected.end(), group.begin(), group.end());
        }
        HWND viewer = open(bob_, "Bob");
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(lines(viewer), expected);
        SendMessageA(viewer, WM_CLOSE, 0, 0);
    }
}

TEST_F(HistoryViewer, DeleteRemovesTheFirstFileOfTheLineWithItsIndexEntry) {
    put("2004-10-21 09h05m14s.bmp", bmpBytes(3, 3, 0x0000FF));
    put("2004-10-21 09h05m14s.png", bmpBytes(6, 4, 0x00FF00));
    db().setText(bob_, "AvatarsHistory", "2004-10-21 09h05m14s.bmp", "digest-one");
    db().setText(bob_, "AvatarsHistory", "2004-10-21 09h05m14s.png", "digest-two");
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    ASSERT_THAT(lines(viewer), SizeIs(2));

    // Both lines show and open the ".bmp" file.
    for (int line : {0, 1}) {
        select(viewer, line);
        EXPECT_EQ(previewSize(viewer).cx, 3) << "line " << line;
        click(viewer, IDC_FT_VIEWER_PREVIEW);
        ASSERT_EQ(records().shellExecutes.size(), static_cast<std::size_t>(line + 1));
        const auto& shell = records().shellExecutes.back();
        EXPECT_EQ(shell.verb, std::optional<std::string>("open"));
        EXPECT_EQ(shell.file, std::optional<std::string>(bobFolder_ + "2004-10-21 09h05m14s.bmp"));
        EXPECT_EQ(shell.parameters, std::nullopt);
        EXPECT_EQ(shell.directory, std::nullopt);
        EXPECT_EQ(shell.show, SW_SHOWNORMAL);
    }

    HGDIOBJ shown = preview(viewer);
    click(viewer, IDC_FT_VIEWER_DELETE);
    EXPECT_FALSE(exists(bobFolder_ + "2004-10-21 09h05m14s.bmp"));
    EXPECT_TRUE(exists(bobFolder_ + "2004-10-21 09h05m14s.png"));
    EXPECT_FALSE(db().has(bob_, "AvatarsHistory", "2004-10-21 09h05m14s.bmp"));
    EXPECT_TRUE(db().has(bob_, "AvatarsHistory", "2004-10-21 09h05m14s.png"));
    EXPECT_THAT(records().messageBoxes, IsEmpty());
    // The last line went: the new last one is selected and shows the ".png" file.
    EXPECT_EQ(lines(viewer), std::vector<std::string>{"2004-10-21 09h05m14s"});
    EXPECT_EQ(selection(viewer), 0);
    EXPECT_EQ(previewSize(viewer).cx, 6);
    EXPECT_TRUE(deleteEnabled(viewer));
    EXPECT_TRUE(released(shown));
}

TEST_F(HistoryViewer, DeletingLinesByKeySelectsTheNewLastAndEmptiesTheViewer) {
    put("2004-10-21 09h05m14s.bmp", bmpBytes(1, 1, 0));
    put("2004-10-21 09h05m15s.bmp", bmpBytes(2, 2, 0));
    put("2004-10-21 09h05m16s.bmp", bmpBytes(3, 3, 0));
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);

    select(viewer, 2);
    pressDeleteKey(viewer);
    EXPECT_EQ(lines(viewer), (std::vector<std::string>{"2004-10-21 09h05m16s", "2004-10-21 09h05m15s"}));
    EXPECT_FALSE(exists(bobFolder_ + "2004-10-21 09h05m14s.bmp"));
    EXPECT_EQ(selection(viewer), 1);
    EXPECT_EQ(previewSize(viewer).cx, 2);

    select(viewer, 0);
    pressDeleteKey(viewer);
    EXPECT_EQ(selection(viewer), 0);
    HGDIOBJ last = preview(viewer);
    pressDeleteKey(viewer);
    EXPECT_THAT(lines(viewer), IsEmpty());
    EXPECT_EQ(selection(viewer), LB_ERR);
    EXPECT_FALSE(deleteEnabled(viewer));
    EXPECT_EQ(preview(viewer), nullptr);
    EXPECT_TRUE(released(last));
    for (const char* name : {"14s", "15s", "16s"}) EXPECT_FALSE(exists(bobFolder_ + "2004-10-21 09h05m" + name + ".bmp"));
    EXPECT_THAT(records().messageBoxes, IsEmpty());
}

TEST_F(HistoryViewer, WithoutASelectionDeleteAndOpenDoNothing) {
    put("2004-10-21 09h05m14s.bmp", bmpBytes(1, 1, 0));
    put("2004-10-21 09h05m15s.bmp", bmpBytes(2, 2, 0));
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    SendDlgItemMessageA(viewer, IDC_FT_VIEWER_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    pressDeleteKey(viewer);
    click(viewer, IDC_FT_VIEWER_DELETE);
    click(viewer, IDC_FT_VIEWER_PREVIEW);
    EXPECT_THAT(lines(viewer), SizeIs(2));
    EXPECT_TRUE(exists(bobFolder_ + "2004-10-21 09h05m14s.bmp"));
    EXPECT_TRUE(exists(bobFolder_ + "2004-10-21 09h05m15s.bmp"));
    EXPECT_THAT(records().shellExecutes, IsEmpty());
    EXPECT_THAT(records().messageBoxes, IsEmpty());
}

TEST_F(HistoryViewer, AFileOfNoneOfTheFourExtensionsIsListedButNeitherShownNorOpened) {
    put("2004-10-21 09h05m14s.bmp", bmpBytes(5, 5, 0));
    put("notes.txt", "not a picture");
    put("2004-10-21 09h05m10s.peg", bmpBytes(4, 4, 0));
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(lines(viewer), (std::vector<std::string>{"2004-10-21 09h05m14s", "2004-10-21 09h05m10s", "notes"}));

    for (int line : {1, 2}) {
        SCOPED_TRACE(lines(viewer)[static_cast<std::size_t>(line)]);
        select(viewer, line);
        EXPECT_EQ(previewSize(viewer).cx, 5) << "the preview keeps what it showed";
        EXPECT_TRUE(deleteEnabled(viewer));
        click(viewer, IDC_FT_VIEWER_PREVIEW);
        EXPECT_THAT(records().shellExecutes, IsEmpty());
    }
    // Delete takes only the line: the file stays.
    click(viewer, IDC_FT_VIEWER_DELETE);
    EXPECT_EQ(lines(viewer), (std::vector<std::string>{"2004-10-21 09h05m14s", "2004-10-21 09h05m10s"}));
    EXPECT_TRUE(exists(bobFolder_ + "notes.txt"));
    EXPECT_THAT(records().messageBoxes, IsEmpty());
    EXPECT_EQ(selection(viewer), 1);
}

TEST_F(HistoryViewer, AFileThatCannotBeDeletedIsReportedAndNothingChanges) {
    put("2004-10-21 09h05m14s.bmp", bmpBytes(3, 3, 0));
    db().setText(bob_, "AvatarsHistory", "2004-10-21 09h05m14s.bmp", "digest");
    sandbox::langPack().add("The file can't be removed", "Le fichier ne peut pas être supprimé");
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    // Another program holds the file open without sharing its deletion.
    HANDLE held = CreateFileA((bobFolder_ + "2004-10-21 09h05m14s.bmp").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HGDIOBJ shown = preview(viewer);
    click(viewer, IDC_FT_VIEWER_DELETE);
    CloseHandle(held);

    ASSERT_THAT(records().messageBoxes, SizeIs(1));
    const auto& box = records().messageBoxes[0];
    EXPECT_EQ(box.owner, 0u);
    EXPECT_EQ(box.text, std::optional<std::string>("Le fichier ne peut pas être supprimé"));
    EXPECT_EQ(box.caption, std::optional<std::string>("Facetrove"));
    EXPECT_EQ(box.style & MB_ICONMASK, static_cast<unsigned>(MB_ICONERROR));
    EXPECT_TRUE(exists(bobFolder_ + "2004-10-21 09h05m14s.bmp"));
    EXPECT_TRUE(db().has(bob_, "AvatarsHistory", "2004-10-21 09h05m14s.bmp"));
    EXPECT_THAT(lines(viewer), SizeIs(1));
    EXPECT_EQ(selection(viewer), 0);
    EXPECT_EQ(preview(viewer), shown);
    EXPECT_TRUE(deleteEnabled(viewer));
}

TEST_F(HistoryViewer, OneViewerPerContactEachListingItsOwnFolder) {
    const host::Contact alice = addContact("JABBER", sandbox::ContactIdentifier::textValue("alice@example.org"), "Alice");
    put("2004-10-21 09h05m14s.bmp", bmpBytes(1, 1, 0));
    put(history_.path() + "JABBER\\alice@example.org\\", "2005-01-01 10h00m00s.bmp", bmpBytes(1, 1, 0));
    put(history_.path() + "JABBER\\alice@example.org\\", "2005-01-02 10h00m00s.bmp", bmpBytes(1, 1, 0));
    ASSERT_TRUE(start());
    HWND bobViewer = open(bob_, "Bob");
    HWND aliceViewer = open(alice, "Alice");
    ASSERT_NE(bobViewer, nullptr);
    ASSERT_NE(aliceViewer, nullptr);
    EXPECT_EQ(lines(bobViewer), std::vector<std::string>{"2004-10-21 09h05m14s"});
    EXPECT_EQ(lines(aliceViewer), (std::vector<std::string>{"2005-01-02 10h00m00s", "2005-01-01 10h00m00s"}));

    // Asking again brings the open one forward and makes none.
    EXPECT_EQ(open(bob_, "Bob"), bobViewer);

    click(bobViewer, IDC_FT_VIEWER_OK);
    EXPECT_FALSE(IsWindow(bobViewer));
    EXPECT_EQ(open(alice, "Alice"), aliceViewer) << "still registered";
    HWND again = open(bob_, "Bob");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(lines(again), std::vector<std::string>{"2004-10-21 09h05m14s"});
}

TEST_F(HistoryViewer, ClosingSavesThePlacementAndReleasesThePreview) {
    put("2004-10-21 09h05m14s.bmp", bmpBytes(3, 3, 0));
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    SetWindowPos(viewer, nullptr, 50, 60, 420, 330, SWP_NOZORDER | SWP_NOACTIVATE);
    HGDIOBJ shown = preview(viewer);
    ASSERT_NE(shown, nullptr);
    SendMessageA(viewer, WM_CLOSE, 0, 0);  // the caption's close box
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_TRUE(released(shown));
    EXPECT_EQ(db().number(0, "Facetrove", "History_x"), 50u);
    EXPECT_EQ(db().number(0, "Facetrove", "History_y"), 60u);
    EXPECT_EQ(db().number(0, "Facetrove", "History_width"), 420u);
    EXPECT_EQ(db().number(0, "Facetrove", "History_height"), 330u);

    // The next viewer asks the host to restore it (flags 2: the stored size).
    viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    RECT r;
    GetWindowRect(viewer, &r);
    EXPECT_EQ(r.right - r.left, 420);
    EXPECT_EQ(r.bottom - r.top, 330);

    // The dialog's default commands close it too.
    for (int command : {IDOK, IDCANCEL}) {
        SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindow(viewer)) << "command " << command;
        viewer = open(bob_, "Bob");
        ASSERT_NE(viewer, nullptr);
    }
}

TEST_F(HistoryViewer, TitleAndTextsAreTranslated) {
    sandbox::langPack().add("Avatars History", "Historique des avatars");
    sandbox::langPack().add("Delete", "Supprimer");
    const host::Contact nameless = addContact("ICQ", sandbox::ContactIdentifier::dword(5), "");
    sandbox::protocols().displayNames[nameless] = std::nullopt;  // the host has no name for it
    ASSERT_TRUE(start());
    host().call(names::kFacetroveContactMenuItem, bob_, 0);
    EXPECT_THAT(windowsTitled(kTitle + std::string("Bob")), IsEmpty());
    const auto bob = windowsTitled("Historique des avatars: Bob");
    ASSERT_THAT(bob, SizeIs(1));
    EXPECT_EQ(itemText(bob[0], IDC_FT_VIEWER_DELETE), "Supprimer");
    EXPECT_EQ(itemText(bob[0], IDC_FT_VIEWER_OK), "OK");
    host().call(names::kFacetroveContactMenuItem, nameless, 0);
    EXPECT_THAT(windowsTitled("Historique des avatars: "), SizeIs(1));
}

// The history store reaches an open viewer: a picture stored meanwhile
// becomes the top line, and is selected only when the list was empty; the
// contact's deletion closes the viewer.
TEST_F(HistoryViewer, PicturesStoredWhileOpenArriveAtTheTop) {
    const std::string avatar = bin_.path() + "avatar.bmp";
    writeFile(avatar, bmpBytes(8, 6, 0x00FFFF));
    sandbox::answers().clock = sandbox::LocalTime{2004, 10, 21, 9, 5, 14, 0};
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    ASSERT_THAT(lines(viewer), IsEmpty());
    ASSERT_FALSE(deleteEnabled(viewer));

    sandbox::protocols().ackAvatar("ICQ", bob_, host::kAckSuccess, avatar);
    EXPECT_EQ(lines(viewer), std::vector<std::string>{"2004-10-21 09h05m14s"});
    EXPECT_EQ(selection(viewer), 0);
    EXPECT_EQ(previewSize(viewer).cx, 8);
    EXPECT_TRUE(deleteEnabled(viewer));

    sandbox::protocols().ackAvatar("ICQ", bob_, host::kAckSuccess, avatar);  // the same second: the next name
    EXPECT_EQ(lines(viewer), (std::vector<std::string>{"2004-10-21 09h05m15s", "2004-10-21 09h05m14s"}));
    EXPECT_EQ(selection(viewer), 1) << "the selected line stays selected";

    HGDIOBJ shown = preview(viewer);
    deleteContact(bob_);
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_TRUE(released(shown));
    EXPECT_FALSE(exists(bobFolder_));
}

// A picture whose name is older than a line already shown (its arrival was
// told late, or a later file was already there) goes below the newer lines.
TEST_F(HistoryViewer, AStoredPictureTakesItsPlaceAmongNewerLines) {
    const std::string avatar = bin_.path() + "avatar.bmp";
    writeFile(avatar, bmpBytes(8, 6, 0x00FFFF));
    put("2004-10-21 09h06m00s.bmp", bmpBytes(1, 1, 0));
    sandbox::answers().clock = sandbox::LocalTime{2004, 10, 21, 9, 5, 14, 0};
    ASSERT_TRUE(start());
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    sandbox::protocols().ackAvatar("ICQ", bob_, host::kAckSuccess, avatar);
    EXPECT_EQ(lines(viewer), (std::vector<std::string>{"2004-10-21 09h06m00s", "2004-10-21 09h05m14s"}));
}

TEST_F(HistoryViewer, AContactWithoutAFolderGetsAnEmptyViewer) {
    const host::Contact noIdentifier = addContact("ICQ", sandbox::ContactIdentifier{}, "Nobody");
    const host::Contact noProtocol = addContact("", {}, "Orphan");
    // Files that a folder built without the identifier would reach.
    put(history_.path() + "ICQ\\", "2004-10-21 09h05m14s.bmp", bmpBytes(1, 1, 0));
    put(history_.path(), "2004-10-21 09h05m14s.bmp", bmpBytes(1, 1, 0));
    ASSERT_TRUE(start());
    for (const auto& [contact, name] : std::vector<std::pair<host::Contact, std::string>>{{noIdentifier, "Nobody"},
                                                                                           {noProtocol, "Orphan"}}) {
        SCOPED_TRACE(name);
        HWND viewer = open(contact, name);
        ASSERT_NE(viewer, nullptr);
        EXPECT_THAT(lines(viewer), IsEmpty());
        EXPECT_FALSE(deleteEnabled(viewer));
        EXPECT_EQ(preview(viewer), nullptr);
    }
}

TEST_F(HistoryViewer, ThePngDecoderShowsPngFilesAndAFailedDecodeLeavesThePreviewEmpty) {
    put("2004-10-21 09h05m14s.png", pngBytes(9, 7, 0x3366CC));
    put("2004-10-21 09h05m13s.png", "\x89PNG\r\n\x1a\n but nothing more");
    put("2004-10-21 09h05m12s.bmp", bmpBytes(4, 4, 0));
    ASSERT_TRUE(start({"png2dib.dll"}));
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(previewSize(viewer).cx, 9);
    EXPECT_EQ(previewSize(viewer).cy, 7);

    HGDIOBJ decoded = preview(viewer);
    select(viewer, 1);
    EXPECT_EQ(preview(viewer), nullptr);
    EXPECT_TRUE(released(decoded));
    select(viewer, 2);  // not a PNG: the host loads it
    EXPECT_EQ(previewSize(viewer).cx, 4);
}

TEST_F(HistoryViewer, TheImageLibraryShowsEveryPicture) {
    put("2004-10-21 09h05m14s.png", pngBytes(9, 7, 0x3366CC));
    put("2004-10-21 09h05m12s.bmp", bmpBytes(4, 6, 0));
    ASSERT_TRUE(start({"Pictoforge.dll"}));
    HWND viewer = open(bob_, "Bob");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(previewSize(viewer).cx, 9);
    HGDIOBJ first = preview(viewer);
    select(viewer, 1);
    EXPECT_EQ(previewSize(viewer).cy, 6);
    EXPECT_TRUE(released(first));
    HGDIOBJ second = preview(viewer);
    click(viewer, IDC_FT_VIEWER_OK);
    EXPECT_TRUE(released(second));
}

}  // namespace
