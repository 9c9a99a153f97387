// The avatar history store against hostile input and faults: identifiers
// with every character a path must not hold, history folders near the path
// limit, arrived files that are missing, folders or empty, and protocols
// answering results nobody defined. For each: no crash, nothing written
// outside the history folder, every file stored before still there, and an
// index entry exactly for each history file.
#include <windows.h>

#include <algorithm>

#include "facetrove/history_names.h"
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
    // The contact folder as the store builds it; "" when there is none.
    std::string folderOf(const std::string& protocol, const facetrove::ContactIdentifier& id) {
        std::string folder;
        return facetrove::contactFolderPath(historyFolder, protocol, id, &folder) ? folder : "";
    }
    // Every index entry of `c` names a file in its folder, and every file of
    // that folder has its entry.
    void expectEntriesMatchFiles(host::Contact c, const std::string& folder) {
        const auto entries = index(c);
        const std::vector<std::string> files = folder.empty() ? std::vector<std::string>{} : filesUnder(folder);
        EXPECT_EQ(entries, files) << folder;
    }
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
    // The longest identifier whose history file still fits the path limit.
    ids.push_back(std::string(facetrove::kMaxPathLength - (historyFolder + "ICQ\\\\").size() - 24, 'x'));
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
        facetrove::ContactIdentifier id;
        id.type = host::kInfoText;
        id.text = ids[i];
        const std::string folder = folderOf("ICQ", id);
        ASSERT_FALSE(folder.empty());
        EXPECT_THAT(index(contacts[i]), SizeIs(1));
        stored += index(contacts[i]).size();
    }
    const auto files = filesUnder(historyFolder + "ICQ\\");
    EXPECT_EQ(files.size(), stored + 1) << "one file per arrival, and the old one";
    for (const auto& f : files) EXPECT_EQ(std::count(f.begin(), f.end(), '\\'), 1) << f;
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    EXPECT_TRUE(facetrove_windows::exists(temp.path() + "outside.txt"));
    EXPECT_TRUE(facetrove_windows::exists(historyFolder + "ICQ\\old\\2004-10-21 09h05m14s.png"));

    // Deleting every contact removes only their own files.
    for (host::Contact c : contacts) host().call(names::kDeleteContact, c, 0);
    EXPECT_EQ(filesUnder(historyFolder), std::vector<std::string>{"ICQ\\old\\2004-10-21 09h05m14s.png"});
    EXPECT_TRUE(facetrove_windows::exists(temp.path() + "outside.txt"));
}

TEST_F(Hostile, HistoryFolderPathsAroundTheLimitStoreWholeOrNothing) {
    // A history folder of about 200 characters; protocol names of growing
    // length carry the contact folder and the history file across 260.
    std::string deep = temp.path() + "History\\";
    while (deep.size() < 190) deep += std::string(std::min<std::size_t>(40, 199 - deep.size()), 'd') + "\\";
    historyFolder = deep;
    facetrove_windows::makeFolders(historyFolder);
    std::vector<std::pair<std::string, host::Contact>> contacts;
    for (std::size_t n = 1; historyFolder.size() + n + 3 <= facetrove::kMaxPathLength + 4; ++n) {
        const std::string protocol = "P" + std::string(n - 1, 'p');
        contacts.push_back({protocol, addContact(protocol, 1)});
    }
    start();
    for (auto& [protocol, c] : contacts) protocols().ackAvatar(protocol, c, host::kAckSuccess, arrived(protocol));

    std::size_t stored = 0, boxes = 0;
    for (auto& [protocol, c] : contacts) {
        SCOPED_TRACE(protocol.size());
        facetrove::ContactIdentifier id;
        id.type = host::kInfoDword;
        id.number = 1;
        const std::string folder = folderOf(protocol, id);
        const std::size_t fileLength = historyFolder.size() + protocol.size() + 3 + 24;
        if (folder.empty()) {
            EXPECT_THAT(index(c), IsEmpty()) << "no contact folder: nothing stored";
        } else {
            expectEntriesMatchFiles(c, folder);
            if (fileLength <= facetrove::kMaxPathLength) {
                EXPECT_THAT(index(c), SizeIs(1));
            }
        }
        stored += index(c).size();
    }
    for (const auto& box : records().messageBoxes) {
        ++boxes;
        EXPECT_EQ(box.text, "Disk error: file can't be written (check your disk space)");
    }
    EXPECT_EQ(filesUnder(historyFolder).size(), stored) << "no file without its entry";
    EXPECT_GT(stored, 0u);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
    std::printf("[ info ] %zu of %zu contacts stored, %zu disk-error boxes\n", stored, contacts.size(), boxes);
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
    host().call(names::kDeleteContact, c, 0);
    EXPECT_FALSE(IsWindow(viewers[0]));
    EXPECT_TRUE(facetrove_windows::exists(folder + name));
    SetFileAttributesA((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
