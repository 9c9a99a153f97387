// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar history store: what an arrived avatar leaves on disk and in the
// history index, duplicates, names on collisions, folders built from outside
// identifiers, failed writes, and the cleanup of a deleted contact.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "common/scoped_win.h"
#include "digest_text.h"
#include "facetrove_support.h"
#include "facetrove_windows.h"
#include "host/host_records.h"
#include "sandbox/services.h"

using namespace testing_support;
using facetrove_windows::filesUnder;
using facetrove_windows::readFile;
using facetrove_windows::TempFolder;
namespace names = host::names;
using sandbox::ContactIdentifier;

namespace {

// Every test works under temp: arrived files in "in\", the plug-in copy in "plugin\", and the
// avatar history in "History\".
class Store : public FacetroveTest {
protected:
    TempFolder temp;
    // Ends in a backslash, so subfolder names are appended directly.
    std::string history() const { return temp.path() + "History\\"; }
    // Creates "in\" if needed and writes the bytes under that name, overwriting any earlier file
    // of the same name. Repeated arrivals of "avatar.png" therefore carry the latest bytes.
    std::string arrived(const std::string& name, const std::string& bytes) {
        facetrove_windows::makeFolders(temp.path() + "in\\");
        const std::string path = temp.path() + "in\\" + name;
        facetrove_windows::writeFile(path, bytes);
        return path;
    }
    // The plug-in takes its file names from this sandbox clock; milliseconds are always 0.
    void clock(int y, int mo, int d, int h, int mi, int s) {
        sandbox::answers().clock = sandbox::LocalTime{y, mo, d, h, mi, s, 0};
    }
    // Loads a copy of the plug-in with the named image libraries beside it.
    void startWith(const std::vector<std::string>& libraries, bool historyOn = true, bool duplicates = false) {
        // Each library is copied under its own name.
        std::vector<std::pair<std::string, std::string>> same;
        for (const auto& l : libraries) same.emplace_back(l, l);
        startWithCopies(same, historyOn, duplicates);
    }
    // ... with a build of the image library (bin/Pictoforge_VARIANT.dll) as "Pictoforge.dll".
    void startWithLibraryVariant(const std::string& variant, bool duplicates = false) {
        startWithCopies({{"Pictoforge_" + variant + ".dll", "Pictoforge.dll"}}, true, duplicates);
    }
    void startWithCopies(const std::vector<std::pair<std::string, std::string>>& libraries, bool historyOn,
                         bool duplicates) {
        // History_Folder, Avatars_History and Duplicated are written before the copy starts, so
        // the plug-in reads them when it loads.
        db().setText(0, kModule, "History_Folder", history());
        db().setByte(0, kModule, "Avatars_History", historyOn ? 1 : 0);
        db().setByte(0, kModule, "Duplicated", duplicates ? 1 : 0);
        ASSERT_NE(facetrove_windows::startCopy(temp.path() + "plugin\\", libraries), nullptr);
    }
    void arrive(host::Contact c, const std::string& path) {
        // A successful avatar acknowledgement from the ICQ protocol, carrying the arrived file's
        // path.
        protocols().ackAvatar("ICQ", c, host::kAckSuccess, path);
    }
    // Names of the contact's entries in the history index, which also serve as file names.
    std::vector<std::string> index(host::Contact c) { return db().names(c, "AvatarsHistory"); }
};

TEST_F(Store, CollisionsStepOneSecondAndEveryFileHasItsDigestEntry) {
    const host::Contact c = addContact("ICQ", 321);
    startWith({});
    const std::string folder = history() + "ICQ\\321\\";
    clock(2004, 10, 21, 9, 5, 14);
    const std::vector<std::string> contents = {"abc", "second picture", std::string("\x89PNG\0\1", 6)};
    // The three arrivals happen in the same clock second with different bytes.
    for (const auto& bytes : contents) arrive(c, arrived("avatar.png", bytes));
    // Each name already taken is passed over by stepping one second forward: 14, then 15, then 16.
    const std::vector<std::string> names = {"2004-10-21 09h05m14s.png", "2004-10-21 09h05m15s.png",
                                            "2004-10-21 09h05m16s.png"};
    EXPECT_EQ(filesUnder(folder), names);
    EXPECT_EQ(index(c), names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(folder + names[i]), contents[i]) << "a byte copy without the image library";
        EXPECT_EQ(db().text(c, "AvatarsHistory", names[i]), digestText(contents[i]));
    }
    EXPECT_EQ(db().text(c, "AvatarsHistory", names[0]), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=") << "SHA-1 of abc";
    // The contact's photo setting points at the arrived file, not at the history copy.
    EXPECT_EQ(db().text(c, "ContactPhoto", "File"), temp.path() + "in\\avatar.png");
    EXPECT_EQ(db().number(c, kModule, "Avatar"), 1u);

    // The last second of a year rolls over into the next.
    clock(2004, 12, 31, 23, 59, 59);
    arrive(c, arrived("avatar.png", "x"));
    // The second arrival in 23:59:59 collides, and stepping one second forward carries the date to
    // the next year.
    arrive(c, arrived("avatar.png", "y"));
    EXPECT_TRUE(facetrove_windows::exists(folder + "2004-12-31 23h59m59s.png"));
    EXPECT_TRUE(facetrove_windows::exists(folder + "2005-01-01 00h00m00s.png"));
}

TEST_F(Store, ANameThatTheIndexHoldsForAFileElsewhereIsPassedOver) {
    // The contact's index is one across folders: after a change of the
    // history folder (or with the clock set back) a name can be free in the
    // folder and still stand for a file of the old one. The new picture takes
    // the next name, and the old entry keeps its digest.
    const host::Contact c = addContact("ICQ", 321);
    startWith({});
    const std::string folder = history() + "ICQ\\321\\";
    clock(2004, 10, 21, 9, 5, 14);
    arrive(c, arrived("avatar.png", "first"));
    const std::string moved = temp.path() + "old folder.png";
    // Moving the file frees its name in the folder while the index still holds that name.
    ASSERT_TRUE(MoveFileA((folder + "2004-10-21 09h05m14s.png").c_str(), moved.c_str()));
    arrive(c, arrived("avatar.png", "second"));
    // The second picture skips :14 because the index holds it, and takes :15.
    EXPECT_EQ(filesUnder(folder), std::vector<std::string>{"2004-10-21 09h05m15s.png"});
    EXPECT_EQ(db().text(c, "AvatarsHistory", "2004-10-21 09h05m14s.png"), digestText("first"));
    // The old entry keeps its digest even though its file is gone from the folder.
    EXPECT_EQ(db().text(c, "AvatarsHistory", "2004-10-21 09h05m15s.png"), digestText("second"));
}

TEST_F(Store, WithoutTheImageLibraryTheExtensionIsTheArrivedPathsLastThreeCharacters) {
    const host::Contact c = addContact("ICQ", 321);
    startWith({});
    struct Case {
        const char* file;
        const char* bytes;
        const char* stored;
    } cases[] = {{"avatar.JPG", "j", "2004-10-21 09h05m14s.JPG"},
                 {"avatar.jpeg", "k", "2004-10-21 09h05m14s.peg"},
                 {"empty.gif", "", "2004-10-21 09h05m14s.gif"}};
    for (const auto& k : cases) {
        // The clock is reset per case, so every file has the same time; the differing extensions
        // keep the names apart.
        clock(2004, 10, 21, 9, 5, 14);
        arrive(c, arrived(k.file, k.bytes));
        const std::string path = history() + "ICQ\\321\\" + k.stored;
        EXPECT_EQ(readFile(path), k.bytes) << k.stored;
        EXPECT_EQ(db().text(c, "AvatarsHistory", k.stored), digestText(k.bytes)) << k.stored;
    }
    EXPECT_EQ(db().text(c, "AvatarsHistory", "2004-10-21 09h05m14s.gif"), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=")
        << "the digest of empty input";
}

TEST_F(Store, WithHistoryOffOnlyTheContactSettingsAreWritten) {
    const host::Contact c = addContact("ICQ", 321);
    startWith({}, false);
    arrive(c, arrived("avatar.png", "abc"));
    EXPECT_EQ(db().text(c, "ContactPhoto", "File"), temp.path() + "in\\avatar.png");
    EXPECT_EQ(db().number(c, kModule, "Avatar"), 1u);
    // With history off, not even the history folder is created.
    EXPECT_FALSE(facetrove_windows::exists(history()));
    EXPECT_THAT(index(c), IsEmpty());
}

TEST_F(Store, DuplicatesAreSkippedOnlyWhileTheirFileIsStillOnDisk) {
    const host::Contact c = addContact("ICQ", 321);
    const host::Contact other = addContact("ICQ", 654);
    // Duplicated set to 1 is the setting that skips a picture already kept.
    startWith({}, true, true);
    const std::string folder = history() + "ICQ\\321\\";
    clock(2004, 10, 21, 9, 5, 14);
    arrive(c, arrived("avatar.png", "same"));
    clock(2004, 10, 22, 10, 0, 0);
    // Same bytes a day later: skipped, so no new file and no new entry.
    arrive(c, arrived("avatar.png", "same"));
    EXPECT_EQ(filesUnder(folder), std::vector<std::string>{"2004-10-21 09h05m14s.png"});
    EXPECT_THAT(index(c), SizeIs(1));
    // Another contact's history is never compared.
    arrive(other, arrived("avatar.png", "same"));
    EXPECT_THAT(index(other), SizeIs(1));
    // The earlier file deleted from disk, its entry kept: stored again.
    DeleteFileA((folder + "2004-10-21 09h05m14s.png").c_str());
    // With the earlier file gone from disk the same bytes are stored again, under the new time.
    // The old entry stays, which makes two.
    arrive(c, arrived("avatar.png", "same"));
    EXPECT_EQ(filesUnder(folder), std::vector<std::string>{"2004-10-22 10h00m00s.png"});
    EXPECT_THAT(index(c), SizeIs(2));
}

TEST_F(Store, WithDuplicatesAllowedTheSamePictureIsStoredAgain) {
    const host::Contact c = addContact("ICQ", 321);
    // Duplicated 0: every arrival is kept.
    startWith({}, true, false);
    clock(2004, 10, 21, 9, 5, 14);
    arrive(c, arrived("avatar.png", "same"));
    // Same bytes in the same second, so two names, one second apart, with equal digests.
    arrive(c, arrived("avatar.png", "same"));
    const auto entries = index(c);
    ASSERT_THAT(entries, SizeIs(2));
    for (const auto& e : entries) EXPECT_EQ(db().text(c, "AvatarsHistory", e), "/zOQVXM1uojTd1XkFRS+sDvEmew=") << "SHA-1 of same";
}

TEST_F(Store, WithTheImageLibraryTheChosenFormatIsWrittenAndTheArrivedBytesDigested) {
    const host::Contact c = addContact("ICQ", 321);
    // Compression 1 is PNG, so a BMP that arrives is converted and stored with a ".png" name.
    db().setByte(0, kModule, "Compression", 1);
    startWith({"Pictoforge.dll"});
    clock(2004, 10, 21, 9, 5, 14);
    const std::string bmp = facetrove_windows::bmpBytes(8, 6, 0x00FF8800);
    arrive(c, arrived("avatar.bmp", bmp));
    const std::string stored = history() + "ICQ\\321\\2004-10-21 09h05m14s.png";
    EXPECT_EQ(readFile(stored).substr(0, 4), "\x89PNG");
    // The digest is of the arrived BMP bytes, not of the PNG that was written.
    EXPECT_EQ(db().text(c, "AvatarsHistory", "2004-10-21 09h05m14s.png"), digestText(bmp));
    // A file the library cannot convert leaves no file and no entry.
    arrive(c, arrived("broken.bmp", "not a picture"));
    EXPECT_THAT(index(c), SizeIs(1));
    EXPECT_THAT(filesUnder(history() + "ICQ\\321\\"), SizeIs(1));
}

TEST_F(Store, IdentifiersFromTheNetworkNeverLeadOutOfTheHistoryFolder) {
    // Identifiers with parent-folder steps, separators, a drive path, characters Windows forbids
    // in names, a tab and a reserved device name.
    const std::vector<std::string> hostile = {"..", ".", "..\\..\\escape", "a/b", "C:\\Windows", "x:y*z?\"<>|",
                                              std::string("tab\there"), "CON"};
    std::vector<host::Contact> contacts;
    protocols().add("ICQ");
    for (const auto& id : hostile) {
        const host::Contact c = addContact("ICQ");
        protocols().find("ICQ")->identifiers[c] = ContactIdentifier::textValue(id);
        contacts.push_back(c);
    }
    startWith({});
    clock(2004, 10, 21, 9, 5, 14);
    // Each contact's bytes are its identifier, so no two pictures are equal.
    for (std::size_t i = 0; i < contacts.size(); ++i) arrive(contacts[i], arrived("avatar.png", hostile[i]));
    // Every contact got its own folder, one level inside the protocol folder.
    const auto stored = filesUnder(history() + "ICQ\\");
    EXPECT_EQ(stored.size(), hostile.size());
    // A path relative to the protocol folder with one backslash is "folder\file": no deeper and no
    // higher.
    for (const auto& f : stored) EXPECT_EQ(std::count(f.begin(), f.end(), '\\'), 1) << f;
    // Nothing anywhere else.
    for (const auto& f : filesUnder(temp.path()))
        EXPECT_TRUE(f.rfind("History\\ICQ\\", 0) == 0 || f.rfind("in\\", 0) == 0 || f.rfind("plugin\\", 0) == 0)
            << f;
    // A clean identifier keeps its plain folder name.
    const host::Contact plain = addContact("ICQ");
    protocols().find("ICQ")->identifiers[plain] = ContactIdentifier::textValue("alice@example.org");
    arrive(plain, arrived("avatar.png", "alice"));
    EXPECT_TRUE(facetrove_windows::exists(history() + "ICQ\\alice@example.org\\2004-10-21 09h05m14s.png"));
}

TEST_F(Store, WithoutAContactFolderNothingIsStoredOrDeleted) {
    // A contact without an identifier has no folder name to use.
    const host::Contact c = addContact("ICQ");  // no identifier
    startWith({});
    facetrove_windows::makeFolders(history() + "ICQ\\");
    facetrove_windows::writeFile(history() + "ICQ\\keep.png", "k");
    arrive(c, arrived("avatar.png", "abc"));
    // The arrival still sets the contact's photo.
    EXPECT_EQ(db().text(c, "ContactPhoto", "File"), temp.path() + "in\\avatar.png");
    EXPECT_EQ(filesUnder(history()), std::vector<std::string>{"ICQ\\keep.png"});
    EXPECT_THAT(index(c), IsEmpty());
    deleteContact(c);
    // Deleting that contact removes nothing from the protocol folder either.
    EXPECT_EQ(filesUnder(history()), std::vector<std::string>{"ICQ\\keep.png"});
}

TEST_F(Store, ADestinationThatCannotBeMadeIsSilentAndStoresNothing) {
    const host::Contact c = addContact("ICQ", 321);
    startWith({});
    // A file where the contact folder should be, as after a drive or share
    // went away: nothing the user can act on, so no box.
    facetrove_windows::makeFolders(history() + "ICQ\\");
    // A file named like the contact folder keeps the folder from being made.
    facetrove_windows::writeFile(history() + "ICQ\\321", "in the way");
    arrive(c, arrived("avatar.png", "abc"));
    EXPECT_THAT(index(c), IsEmpty());
    // No entry and no message box.
    EXPECT_THAT(records().messageBoxes, IsEmpty());
    // The same picture later, with the folder usable: stored, not a duplicate of nothing.
    DeleteFileA((history() + "ICQ\\321").c_str());
    // With the blocking file removed, the same bytes are stored, since the failed arrival left no
    // entry behind.
    arrive(c, arrived("avatar.png", "abc"));
    EXPECT_THAT(index(c), SizeIs(1));
}

TEST_F(Store, AFailedWriteGetsTheDiskErrorBoxAndLeavesNoFileAndNoEntry) {
    const host::Contact c = addContact("ICQ", 321);
    startWith({});
    // Writes fail only around this one arrival and are restored at once, so later file work in the
    // test is unaffected.
    facetrove_windows::makeWritesFail(host().plugins().back()->module(), true);
    arrive(c, arrived("avatar.png", "abc"));
    facetrove_windows::makeWritesFail(host().plugins().back()->module(), false);
    EXPECT_THAT(index(c), IsEmpty());
    EXPECT_EQ(filesUnder(history()), std::vector<std::string>{});
    ASSERT_THAT(records().messageBoxes, SizeIs(1));
    // Exactly one box, with this text, the plug-in's name as caption and the error icon.
    EXPECT_EQ(records().messageBoxes[0].text, "Disk error: file can't be written (check your disk space)");
    EXPECT_EQ(records().messageBoxes[0].caption, "Facetrove");
    EXPECT_EQ(records().messageBoxes[0].style, static_cast<unsigned>(MB_ICONERROR));
}

TEST_F(Store, DeletingAContactRemovesItsFilesAndItsFolderWhenEmpty) {
    const host::Contact keep = addContact("ICQ", 1);
    const host::Contact gone = addContact("ICQ", 2);
    const host::Contact foreign = addContact("ICQ", 3);
    startWith({});
    clock(2004, 10, 21, 9, 5, 14);
    // Contact 2 arrives twice, which gives it two files.
    for (host::Contact c : {keep, gone, gone, foreign}) arrive(c, arrived("avatar.png", "p"));
    // A subfolder the plug-in never made, inside contact 3's folder.
    facetrove_windows::makeFolders(history() + "ICQ\\3\\mine\\");
    facetrove_windows::writeFile(history() + "ICQ\\3\\mine\\note.txt", "n");
    deleteContact(gone);
    deleteContact(foreign);
    // Contact 2's files go, and so does its folder once empty.
    EXPECT_FALSE(facetrove_windows::exists(history() + "ICQ\\2"));
    // Contact 3's picture is removed, but its folder stays because "mine" is still inside.
    EXPECT_EQ(filesUnder(history()), (std::vector<std::string>{"ICQ\\1\\2004-10-21 09h05m14s.png",
                                                               "ICQ\\3\\mine\\note.txt"}))
        << "a foreign subfolder keeps its contact folder";
}

TEST_F(Store, WhatTheImageLibraryLeavesIsTheHistoryFileWhateverItAnswers) {
    const std::string bmp = facetrove_windows::bmpBytes(8, 6, 0x00FF8800);
    struct Case {
        const char* variant;
        bool fileLeft;
    } cases[] = {
        {"answers_zero", true},     // wrote the picture, answered 0
        {"partial", true},          // wrote half a picture, answered 0: what it wrote stays
        {"writes_nothing", false},  // answered 1, wrote nothing
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.variant);
        // Each case starts from a fresh host and an empty history, so names and viewers never
        // carry over between cases.
        host().reset();
        facetrove_windows::removeTree(history());
        const host::Contact c = addContact("ICQ", 321);
        db().setByte(0, kModule, "Compression", 1);
        startWithLibraryVariant(k.variant);
        clock(2004, 10, 21, 9, 5, 14);
        // Opening the contact's history viewer before the arrival lets the test see whether the
        // new file reaches its list.
        ASSERT_EQ(host().call(names::kFacetroveContactMenuItem, c, 0), 0);  // its viewer open
        arrive(c, arrived("avatar.bmp", bmp));
        const std::string name = "2004-10-21 09h05m14s.png";
        // Whether a file stays depends on what the library wrote, not on its answer: a file left,
        // even a partial one, stays and gets an entry.
        EXPECT_EQ(facetrove_windows::exists(history() + "ICQ\\321\\" + name), k.fileLeft);
        EXPECT_EQ(index(c), k.fileLeft ? std::vector<std::string>{name} : std::vector<std::string>{});
        if (k.fileLeft) {
            EXPECT_EQ(db().text(c, "AvatarsHistory", name), digestText(bmp));
        }
        const auto viewers = facetrove_windows::windowsTitled("Avatars History: (Unknown Contact)");
        ASSERT_THAT(viewers, SizeIs(1));
        // The open viewer lists one picture exactly when a file was left.
        EXPECT_EQ(SendDlgItemMessageA(viewers[0], IDC_FT_VIEWER_LIST, LB_GETCOUNT, 0, 0), k.fileLeft ? 1 : 0);
    }
}

TEST_F(Store, TheDigestIsOfEveryByteOfALargeFile) {
    const host::Contact c = addContact("ICQ", 321);
    startWith({});
    clock(2004, 10, 21, 9, 5, 14);
    // Several read blocks and a ragged end.
    std::string bytes(200001, '\0');
    std::uint32_t x = 12345;
    // Pseudo-random bytes from a linear congruential step, each taken from the top eight bits of
    // the new state.
    for (char& b : bytes) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    arrive(c, arrived("avatar.png", bytes));
    EXPECT_EQ(db().text(c, "AvatarsHistory", "2004-10-21 09h05m14s.png"), digestText(bytes));
}

TEST_F(Store, AnArrivedFileOfTwoGigabytesIsDigestedWithoutHoldingItInMemory) {
    const host::Contact c = addContact("ICQ", 321);
    // The library leaves a small file at the destination without reading
    // the source: the index entry is written, and only the digest reads the
    // arrived file.
    startWithCopies({{"image_library_marker.dll", "Pictoforge.dll"}}, true, false);
    clock(2004, 10, 21, 9, 5, 14);
    facetrove_windows::makeFolders(temp.path() + "in\\");
    const std::string path = temp.path() + "in\\huge.png";
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    // Extending the file with SetEndOfFile fills it with zero bytes.
    size.QuadPart = 0x7FFF0000;  // zeros; a whole-file buffer this size is beyond a 32-bit process
    const bool made = SetFilePointerEx(f, size, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    // Without disk room the test is skipped, not failed.
    if (!made) GTEST_SKIP() << "no room for a file of 2 GB here";
    arrive(c, path);
    // The arrived file is deleted before the checks; the digest was already taken during the
    // arrival.
    DeleteFileA(path.c_str());
    EXPECT_EQ(db().text(c, "ContactPhoto", "File"), path);
    EXPECT_EQ(db().text(c, "AvatarsHistory", "2004-10-21 09h05m14s.bmp"), "J0ecIsU4KahWy+12tW0612Kh9Kg=")
        << "the SHA-1 of 0x7FFF0000 zero bytes";
    // The history file is named ".bmp", format 0, because no Compression is stored.
    EXPECT_EQ(filesUnder(history()), std::vector<std::string>{"ICQ\\321\\2004-10-21 09h05m14s.bmp"});
}

// A protocol (or a virus scanner) may still hold the file it delivered open
// for writing, sharing it for reading and writing.
TEST_F(Store, AnArrivedFileThatAnotherProgramHoldsOpenForWritingIsStored) {
    const host::Contact c = addContact("ICQ", 321);
    startWith({});
    clock(2004, 10, 21, 9, 5, 14);
    const std::string path = arrived("avatar.png", "still being written");
    // The open handle shares reading and writing, so the plug-in's reads of the file must allow
    // another writer.
    const win::AutoCloseFile writer(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    arrive(c, path);
    const std::string name = "2004-10-21 09h05m14s.png";
    EXPECT_EQ(readFile(history() + "ICQ\\321\\" + name), "still being written");
    EXPECT_EQ(db().text(c, "AvatarsHistory", name), "5f3zR5aMZyhqhJ7ME4lO42NEslM=") << "SHA-1 of the bytes";
}

// The client's working folder for the length of a test.
class WorkingFolder {
public:
    // Remembers the current folder, then creates and enters the new one. ok() tells whether
    // entering succeeded.
    explicit WorkingFolder(const std::string& folder) {
        char previous[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, previous);
        previous_ = previous;
        facetrove_windows::makeFolders(folder);
        ok_ = SetCurrentDirectoryA(folder.c_str()) != 0;
    }
    // Goes back to the remembered folder when the test's scope ends.
    ~WorkingFolder() { SetCurrentDirectoryA(previous_.c_str()); }
    // Not copyable, so the earlier folder is restored only once.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

// The names in a folder, files and folders alike.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA found;
    // The folder must end in a backslash for the "*" pattern to match its entries. A missing
    // folder gives an empty list.
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") out.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Sorted, so the lists can be compared whole.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Store, WithoutAUsableHistoryFolderNothingIsCreatedAnywhere) {
    // The history folder is 252 characters: its protocol folder fits the
    // path limit, the contact folder (260 characters) does not.
    const std::string tooLong = temp.path() + std::string(251 - temp.path().size(), 'h') + "\\";
    ASSERT_EQ(tooLong.size(), 252u);
    struct Case {
        const char* what;
        std::string profile;  // what DB/GetProfilePath answers
        std::optional<std::string> stored;  // "History_Folder"
    } cases[] = {
        {"a profile path that leaves no room for the folder name", temp.path() + std::string(250, 'p'), std::nullopt},
        {"an empty folder stored", "C:\\Sandbox\\Profile", ""},
        {"a folder too long for the contact's folder", "C:\\Sandbox\\Profile", tooLong},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from a fresh host and an empty working folder, so a file made through a
        // relative path would show up there.
        host().reset();
        facetrove_windows::removeTree(temp.path() + "cwd\\");
        const WorkingFolder cwd(temp.path() + "cwd\\");
        ASSERT_TRUE(cwd.ok());
        sandbox::config().profileFolder = k.profile;
        // The first case stores no folder, leaving only the profile path to build one from.
        if (k.stored) db().setText(0, kModule, "History_Folder", *k.stored);
        db().setByte(0, kModule, "Avatars_History", 1);
        const host::Contact c = addContact("ICQ", 321);
        ASSERT_NE(facetrove_windows::startCopy(temp.path() + "plugin\\"), nullptr);
        clock(2004, 10, 21, 9, 5, 14);
        arrive(c, arrived("avatar.png", "abc"));
        // The arrival itself is complete; only the history is left out, silently.
        EXPECT_EQ(db().text(c, "ContactPhoto", "File"), temp.path() + "in\\avatar.png");
        EXPECT_EQ(db().number(c, kModule, "Avatar"), 1u);
        EXPECT_THAT(index(c), IsEmpty());
        EXPECT_THAT(records().messageBoxes, IsEmpty());
        EXPECT_THAT(entriesOf(temp.path() + "cwd\\"), IsEmpty()) << "the working folder";
        // temp holds nothing but the working folder, the arrivals and the plug-in copy: no history
        // folder was made.
        EXPECT_EQ(entriesOf(temp.path()), (std::vector<std::string>{"cwd", "in", "plugin"}));
    }
}

TEST_F(Store, TheContactFolderDependsOnWhatTheHostFilledInNotOnItsAnswer) {
    const host::Contact c = addContact("ICQ", 321);
    // The host answers 1 to the contact-info request but still fills in the identifier.
    protocols().find("ICQ")->contactInfoResult = 1;
    startWith({});
    clock(2004, 10, 21, 9, 5, 14);
    arrive(c, arrived("avatar.png", "abc"));
    // The filled-in identifier is used regardless of that answer.
    EXPECT_EQ(filesUnder(history()), std::vector<std::string>{"ICQ\\321\\2004-10-21 09h05m14s.png"});
}

TEST_F(Store, IdentifiersThatWouldShareAFolderKeepTheirHistoriesApart) {
    // Two identifiers that differ only in ':' versus '_'.
    const host::Contact colon = addContact("ICQ"), underscore = addContact("ICQ");
    protocols().find("ICQ")->identifiers[colon] = ContactIdentifier::textValue("a:b");
    protocols().find("ICQ")->identifiers[underscore] = ContactIdentifier::textValue("a_b");
    startWith({});
    clock(2004, 10, 21, 9, 5, 14);
    arrive(colon, arrived("avatar.png", "colon"));
    arrive(underscore, arrived("avatar.png", "underscore"));
    const auto files = filesUnder(history() + "ICQ\\");
    ASSERT_THAT(files, SizeIs(2));
    // Their first path parts, the folder names, differ.
    EXPECT_NE(files[0].substr(0, files[0].find('\\')), files[1].substr(0, files[1].find('\\')));
    EXPECT_TRUE(facetrove_windows::exists(history() + "ICQ\\a_b\\2004-10-21 09h05m14s.png")) << "a clean name keeps its folder";
    // Deleting one contact deletes its own history only.
    deleteContact(colon);
    // Deleting the ':' contact leaves the other contact's file in place.
    EXPECT_EQ(filesUnder(history() + "ICQ\\"), std::vector<std::string>{"a_b\\2004-10-21 09h05m14s.png"});
}

// Protocols acknowledge from their own threads: two arrivals of one contact
// in one second, on two threads at once.
TEST_F(Store, ArrivalsAtOnceOnTwoThreadsTakeTwoNamesAndKeepOnePictureOnce) {
    const host::Contact c = addContact("ICQ", 321);
    // Duplicated 1, so the second arrival of each picture is skipped.
    startWith({}, true, true);
    const std::string folder = history() + "ICQ\\321\\";
    const std::string first = arrived("first.png", "first"), second = arrived("second.png", "second");
    // Twenty rounds, since thread timing differs from run to run.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        clock(2004, 10, 21, 9, 5, 14);
        // Each round clears both the folder and the index, so no earlier round's entry counts as a
        // duplicate or takes a name.
        facetrove_windows::removeTree(folder);
        for (const auto& name : index(c)) db().erase(c, "AvatarsHistory", name);
        protocols().beginBurst();
        // Four arrivals inside the burst: each picture twice.
        for (const std::string& picture : {first, second, first, second}) arrive(c, picture);
        protocols().endBurst();
        // Two pictures, each kept once, in two names of consecutive seconds.
        EXPECT_EQ(filesUnder(folder), (std::vector<std::string>{"2004-10-21 09h05m14s.png", "2004-10-21 09h05m15s.png"}));
        auto entries = index(c);
        // Sorted, since which thread wins each name can change.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, filesUnder(folder));
        std::set<std::string> digests;
        // Two entries whose digests are the two pictures': each kept once.
        for (const auto& e : entries) digests.insert(*db().text(c, "AvatarsHistory", e));
        EXPECT_EQ(digests, (std::set<std::string>{digestText("first"), digestText("second")}));
    }
}

}  // namespace
