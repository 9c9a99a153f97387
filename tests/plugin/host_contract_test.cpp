// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The sandbox host keeps the contract that the plug-ins rely on: table
// slots, typed settings, released texts, event order, the contact walk and
// the answers to intercepted dialogs.
#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <tuple>

#include "host/host_records.h"
#include "sandbox/langpack.h"
#include "sandbox/options_dialog.h"
#include "sandbox/services.h"
#include "support.h"

using namespace testing_support;
namespace names = host::names;

namespace {

// Log written by the hook and service functions below; SetUp clears it so that each test starts
// empty.
std::vector<std::string> g_calls;

host::Result HOST_CDECL first(host::WParam w, host::LParam) {
    g_calls.push_back("first " + std::to_string(w));
    return 0;
}
host::Result HOST_CDECL second(host::WParam w, host::LParam) {
    g_calls.push_back("second " + std::to_string(w));
    return 0;
}
// Answers the sum of both arguments, so 40 and 2 give 42.
host::Result HOST_CDECL echo(host::WParam w, host::LParam l) { return static_cast<host::Result>(w + l); }

class HostContract : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        g_calls.clear();
    }
    host::HostLink* link() { return host().link(); }
    // Passes a pointer argument as the LParam of a service call.
    host::Result call(const char* s, host::WParam w, const void* l) {
        return link()->callService(s, w, reinterpret_cast<host::LParam>(l));
    }
};

TEST_F(HostContract, SlotsReachTheirFunctions) {
    // Slot offsets as the plug-ins address them: 3, 5, 6, 9 of pointer size.
    auto slot = [&](int i) { return reinterpret_cast<void**>(link())[i]; };
    EXPECT_EQ(slot(3), reinterpret_cast<void*>(link()->hookEvent));
    EXPECT_EQ(slot(5), reinterpret_cast<void*>(link()->unhookEvent));
    EXPECT_EQ(slot(6), reinterpret_cast<void*>(link()->createService));
    EXPECT_EQ(slot(9), reinterpret_cast<void*>(link()->callService));

    ASSERT_NE(link()->createService("Test/Echo", echo), nullptr);
    EXPECT_EQ(link()->callService("Test/Echo", 40, 2), 42);
    // An unknown name answers kServiceNotFound.
    EXPECT_EQ(link()->callService("Test/Missing", 0, 0), host::kServiceNotFound);
    EXPECT_TRUE(host().serviceExists("Test/Echo"));
    // A second service of the same name is refused and reported.
    EXPECT_EQ(link()->createService("Test/Echo", echo), nullptr);
    EXPECT_THAT(takeHostErrors(), SizeIs(1));
}

TEST_F(HostContract, EventsReachHooksInOrderAndNotAfterUnhook) {
    host::HookHandle a = link()->hookEvent("Test/Event", first);
    host::HookHandle b = link()->hookEvent("Test/Event", second);
    link()->hookEvent("Test/Other", first);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // raise answers 2 here, matching the two hooks of Test/Event; the hook on Test/Other runs
    // neither for this event nor in the count.
    EXPECT_EQ(host().raise("Test/Event", 1, 0), 2);
    EXPECT_EQ(link()->unhookEvent(a), 0);
    EXPECT_NE(link()->unhookEvent(a), 0) << "a hook is removed once";
    host().raise("Test/Event", 2, 0);
    // After a is unhooked the second raise reaches only b, so the log holds first 1, second 1 and
    // second 2, in hook order.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first 1", "second 1", "second 2"}));
}

TEST_F(HostContract, SettingsRoundTripWithTypes) {
    const auto c = static_cast<host::Contact>(call(names::kAddContact, 0, nullptr));
    // Every case writes the same key, replacing the previous case's value, and reads it back.
    struct Case {
        std::uint8_t type;
        std::uint32_t number;
        const char* text;
    } cases[] = {{host::kTypeByte, 0xAB, nullptr}, {host::kTypeWord, 0xBEEF, nullptr},
                 {host::kTypeDword, 0xDEADBEEF, nullptr}, {host::kTypeText, 0, "Avatars History"}};
    for (const auto& k : cases) {
        // Labels any failure inside the loop with the case's type.
        SCOPED_TRACE(static_cast<int>(k.type));
        host::SettingWrite w{"Mod", "Key", {}};
        w.value.type = k.type;
        if (k.text)
            w.value.text = const_cast<char*>(k.text);
        else
            w.value.dwordValue = k.number;
        EXPECT_EQ(call(names::kWriteSetting, c, &w), 0);

        host::SettingValue v;
        // Zeroed so that a field the host leaves unfilled cannot match by chance.
        std::memset(&v, 0, sizeof v);
        host::SettingRequest r{"Mod", "Key", &v};
        ASSERT_EQ(call(names::kGetSetting, c, &r), 0);
        EXPECT_EQ(v.type, k.type);
        if (k.text) {
            EXPECT_STREQ(v.text, k.text);
            // The host answers its own copy of the text, counted as live until kFreeVariant
            // releases it, so the count goes from one to none.
            EXPECT_NE(v.text, k.text) << "a copy owned by the host";
            EXPECT_THAT(sandbox::liveTexts(), SizeIs(1));
            EXPECT_EQ(call(names::kFreeVariant, 0, &v), 0);
            EXPECT_THAT(sandbox::liveTexts(), IsEmpty());
        } else if (k.type == host::kTypeByte) {
            EXPECT_EQ(v.byteValue, k.number);
        } else if (k.type == host::kTypeWord) {
            EXPECT_EQ(v.wordValue, k.number);
        } else {
            EXPECT_EQ(v.dwordValue, k.number);
        }
    }
    // Absent: a non-zero answer, and the caller's default applies.
    host::SettingValue v{};
    host::SettingRequest missing{"Mod", "Absent", &v};
    EXPECT_NE(call(names::kGetSetting, c, &missing), 0);
    // The global settings (contact 0) are apart from the contact's.
    host::SettingRequest global{"Mod", "Key", &v};
    EXPECT_NE(call(names::kGetSetting, 0, &global), 0);
    // Deleting: gone afterwards, and a second delete reports failure.
    host::SettingRequest del{"Mod", "Key", nullptr};
    EXPECT_EQ(call(names::kDeleteSetting, c, &del), 0);
    EXPECT_NE(call(names::kDeleteSetting, c, &del), 0);
    // Checks the database directly rather than through the service.
    EXPECT_FALSE(db().has(c, "Mod", "Key"));
}

TEST_F(HostContract, ByteReadLeavesTheRestOfTheValueAsGarbage) {
    db().setByte(0, "Mod", "Quality", 90);
    host::SettingValue v{};
    host::SettingRequest r{"Mod", "Quality", &v};
    ASSERT_EQ(call(names::kGetSetting, 0, &r), 0);
    EXPECT_EQ(v.byteValue, 90);
    // The host fills only the byte, so dwordValue must differ from 90: a plug-in reading a byte
    // setting through dwordValue gets a wrong number.
    EXPECT_NE(v.dwordValue, 90u) << "only the low byte is meaningful, as with the client";
    EXPECT_EQ(v.dwordValue & 0xFF, 90u);
}

TEST_F(HostContract, ReleasingAnUnknownTextIsReported) {
    char own[] = "mine";
    host::SettingValue v{};
    v.type = host::kTypeText;
    v.text = own;
    // The buffer was never handed out by the host, so releasing it is refused and recorded as one
    // host error.
    EXPECT_NE(call(names::kFreeVariant, 0, &v), 0);
    EXPECT_THAT(takeHostErrors(), SizeIs(1));
}

// Formats each change as, for example, "1 ICQ/Status type 2 value 40072": whether the contact is
// non-zero, then module/name, type and wordValue.
host::Result HOST_CDECL recordChange(host::WParam w, host::LParam l) {
    auto* cws = reinterpret_cast<host::SettingWrite*>(l);
    g_calls.push_back(std::to_string(w != 0) + " " + cws->module + "/" + cws->name + " type " +
                      std::to_string(cws->value.type) + " value " + std::to_string(cws->value.wordValue));
    return 0;
}

TEST_F(HostContract, WritingRaisesSettingChangedWithTheWriteRecord) {
    const auto c = static_cast<host::Contact>(call(names::kAddContact, 0, nullptr));
    link()->hookEvent(names::kEventSettingChanged, recordChange);
    host::SettingWrite w{"ICQ", "Status", {}};
    w.value.type = host::kTypeWord;
    w.value.wordValue = 40072;
    call(names::kWriteSetting, c, &w);
    host::SettingRequest del{"ICQ", "Status", nullptr};
    call(names::kDeleteSetting, c, &del);
    // The write reports its type and value, and the delete raises the same event with type 0 and
    // value 0.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"1 ICQ/Status type 2 value 40072", "1 ICQ/Status type 0 value 0"}));
}

TEST_F(HostContract, ContactWalkFollowsCreationOrder) {
    // With no contacts the walk starts at contact 0, the same value that ends the loop below.
    EXPECT_EQ(call(names::kFindFirstContact, 0, nullptr), 0) << "an empty database";
    std::vector<host::Contact> made;
    for (int i = 0; i < 4; ++i) made.push_back(static_cast<host::Contact>(call(names::kAddContact, 0, nullptr)));
    // Deleting the second contact shows that the walk skips removed contacts and keeps the order
    // of the rest.
    call(names::kDeleteContact, made[1], nullptr);
    std::vector<host::Contact> walked;
    for (auto c = static_cast<host::Contact>(call(names::kFindFirstContact, 0, nullptr)); c;
         c = static_cast<host::Contact>(call(names::kFindNextContact, c, nullptr)))
        walked.push_back(c);
    EXPECT_EQ(walked, (std::vector<host::Contact>{made[0], made[2], made[3]}));
}

// Filled by onDeleted during the deletion event and checked after the delete call returns.
host::Contact g_deleted;
std::string g_protoAtDeletion;
host::Result HOST_CDECL onDeleted(host::WParam w, host::LParam) {
    g_deleted = w;
    // Asks for the base protocol while the event runs; "(none)" stands for a null answer.
    auto* p = reinterpret_cast<const char*>(sandbox::Host::get().call(names::kGetContactBaseProto, w, 0));
    g_protoAtDeletion = p ? p : "(none)";
    return 0;
}

TEST_F(HostContract, DeletedContactIsStillReadableDuringTheEvent) {
    const auto c = static_cast<host::Contact>(call(names::kAddContact, 0, nullptr));
    call(names::kAddToContact, c, "ICQ");
    link()->hookEvent(names::kEventContactDeleted, onDeleted);
    call(names::kDeleteContact, c, nullptr);
    EXPECT_EQ(g_deleted, c);
    // The protocol was still readable inside the event, yet the contact is gone once the delete
    // returns.
    EXPECT_EQ(g_protoAtDeletion, "ICQ");
    EXPECT_FALSE(db().exists(c));
}

TEST_F(HostContract, EnumSettingsAndEvents) {
    const auto c = static_cast<host::Contact>(call(names::kAddContact, 0, nullptr));
    db().setText(c, "AvatarsHistory", "b", "x");
    db().setText(c, "AvatarsHistory", "a", "y");
    // Static because the callback is a lambda without captures, converted to a plain function
    // pointer; it is cleared because it keeps its contents between runs.
    static std::vector<std::string> seen;
    seen.clear();
    host::EnumSettingsRecord e{[](const char* n, host::LParam) -> int {
                                   seen.push_back(n);
                                   return 0;
                               },
                               0, "AvatarsHistory", 0};
    EXPECT_EQ(call(names::kEnumSettings, c, &e), 0);
    // Settings come back in the order they were written, b before a, not sorted by name.
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));

    std::uint8_t blob[] = {'h', 'i', 0};
    host::EventRecord ev{sizeof(host::EventRecord), "ICQ Corp", 1000, 6, 0, 3, blob};
    EXPECT_NE(call(names::kAddEvent, c, &ev), 0);
    blob[0] = 'X';  // the host keeps its own copy
    ASSERT_THAT(db().events(c), SizeIs(1));
    // The stored blob still reads "hi" after the caller's buffer changed.
    EXPECT_EQ(db().events(c)[0].blob, (std::vector<std::uint8_t>{'h', 'i', 0}));
    EXPECT_EQ(db().events(c)[0].flags, 6u);
}

TEST_F(HostContract, ProfilePathTimeAndTranslation) {
    sandbox::config().profileFolder = "D:\\Chat";
    char buf[261] = {};
    // The size argument tells the host how much of buf it may fill.
    call(names::kGetProfilePath, sizeof buf, buf);
    EXPECT_STREQ(buf, "D:\\Chat");
    sandbox::config().timeOffsetSeconds = 3600;
    // The offset is added to the timestamp: 1000 + 3600 gives 4600.
    EXPECT_EQ(call(names::kTimestampToLocal, 1000, nullptr), 4600);

    const char* english = "Avatar changed";
    // Without a translation the same pointer comes back.
    EXPECT_EQ(reinterpret_cast<const char*>(call(names::kTranslateString, 0, english)), english) << "identity";
    sandbox::langPack().add("Avatar changed", "Avatar geaendert");
    EXPECT_STREQ(reinterpret_cast<const char*>(call(names::kTranslateString, 0, english)), "Avatar geaendert");
    // Both lookups are recorded, whether or not a translation existed.
    EXPECT_EQ(records().translations, (std::vector<std::string>{"Avatar changed", "Avatar changed"}));
}

TEST_F(HostContract, WindowListsFindByContact) {
    void* list = reinterpret_cast<void*>(call(names::kAllocWindowList, 0, nullptr));
    ASSERT_NE(list, nullptr);
    void* window = reinterpret_cast<void*>(0x1234);
    // Ties the window value 0x1234 to contact 0x1000; here the value is only stored and compared.
    host::WindowListEntry e{list, window, 0x1000};
    call(names::kAddToWindowList, 0, &e);
    EXPECT_EQ(reinterpret_cast<void*>(call(names::kFindWindowInList, reinterpret_cast<host::WParam>(list),
                                           reinterpret_cast<void*>(0x1000))),
              window);
    call(names::kRemoveFromWindowList, reinterpret_cast<host::WParam>(list), window);
    // After removal the lookup answers 0.
    EXPECT_EQ(call(names::kFindWindowInList, reinterpret_cast<host::WParam>(list), reinterpret_cast<void*>(0x1000)), 0);
}

class Intercepts : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // An ASSERT in SetUp ends the test before its body when the probe plug-in does not load.
        ASSERT_NE(loadPlugin("probe_plugin.dll"), nullptr);
    }
};

TEST_F(Intercepts, MessageBoxIsRecordedAndAnswered) {
    // Queued answers are used one per message box; with the queue empty the host answers IDOK.
    sandbox::answers().messageBox.push_back(IDCANCEL);
    EXPECT_EQ(host().call("Probe/MessageBox", 0, "Disk error"), IDCANCEL);
    EXPECT_EQ(host().call("Probe/MessageBox", 0, "again"), IDOK) << "OK when nothing is queued";
    // Both boxes are recorded, including the one that got the default answer.
    ASSERT_THAT(records().messageBoxes, SizeIs(2));
    const auto& box = records().messageBoxes[0];
    EXPECT_EQ(box.text, "Disk error");
    EXPECT_EQ(box.caption, "Probe");
    EXPECT_EQ(box.style, static_cast<unsigned>(MB_ICONERROR));
    EXPECT_EQ(box.owner, 0u);
}

TEST_F(Intercepts, OpenFileDialogRecordsTheRecordAndAnswers) {
    // With nothing queued the dialog is cancelled.
    EXPECT_EQ(host().call("Probe/OpenFile", 0, 0), FALSE) << "Cancel by default";
    sandbox::answers().openFile.push_back("C:\\db\\u.dat");
    EXPECT_EQ(host().call("Probe/OpenFile", 0, 0), TRUE);
    EXPECT_STREQ(reinterpret_cast<const char*>(host().call("Probe/LastPath", 0, 0)), "C:\\db\\u.dat");
    // A path longer than the caller's buffer fails, as the real dialog does.
    sandbox::answers().openFile.push_back("C:\\a\\very\\long\\path\\that\\does\\not\\fit.dat");
    EXPECT_EQ(host().call("Probe/OpenFile", 0, 0), FALSE);
    // Every dialog is recorded, the cancelled and the failed one included.
    ASSERT_THAT(records().openFileDialogs, SizeIs(3));
    const auto& d = records().openFileDialogs[0];
    EXPECT_EQ(d.structSize, sizeof(OPENFILENAMEA));
    EXPECT_EQ(d.filter, (std::vector<std::string>{"Data(*.dat)", "*.dat"}));
    EXPECT_EQ(d.fileBufferSize, 20u);
    EXPECT_EQ(d.initialDir, "C:\\Start\\");
    EXPECT_EQ(d.flags, static_cast<std::uint32_t>(OFN_FILEMUSTEXIST));
}

TEST_F(Intercepts, FolderBrowserAnswers) {
    // The probe answers 0 when cancelled, 1 with a path, and 2 when an empty answer stands for a
    // folder without a file-system path.
    EXPECT_EQ(host().call("Probe/Browse", 0, 0), 0) << "cancelled";
    sandbox::answers().folder.push_back(std::string("D:\\"));
    EXPECT_EQ(host().call("Probe/Browse", 0, 0), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(host().call("Probe/LastPath", 0, 0)), "D:\\");
    sandbox::answers().folder.push_back(std::string());
    EXPECT_EQ(host().call("Probe/Browse", 0, 0), 2) << "a folder without a file-system path";
    ASSERT_THAT(records().folderBrowses, SizeIs(3));
    EXPECT_EQ(records().folderBrowses[0].title, "Pick one");
    EXPECT_EQ(records().folderBrowses[0].flags, 0x41u);
}

TEST_F(Intercepts, ShellAndClock) {
    // ShellExecute returns a value above 32 on success.
    EXPECT_GT(host().call("Probe/Shell", 0, "C:\\x.png"), 32);
    ASSERT_THAT(records().shellExecutes, SizeIs(1));
    EXPECT_EQ(records().shellExecutes[0].verb, "open");
    EXPECT_EQ(records().shellExecutes[0].file, "C:\\x.png");

    // Only the date and time are queued, so the wDayOfWeek check shows that the weekday is worked
    // out from them.
    sandbox::answers().clock = sandbox::LocalTime{2004, 12, 31, 23, 59, 59, 500};
    auto* t = reinterpret_cast<const SYSTEMTIME*>(host().call("Probe/Clock", 0, 0));
    EXPECT_EQ(t->wYear, 2004);
    EXPECT_EQ(t->wMonth, 12);
    EXPECT_EQ(t->wDay, 31);
    EXPECT_EQ(t->wHour, 23);
    EXPECT_EQ(t->wSecond, 59);
    EXPECT_EQ(t->wMilliseconds, 500);
    EXPECT_EQ(t->wDayOfWeek, 5) << "31 December 2004 was a Friday";
}

TEST_F(Intercepts, PluginLoadsWithItsInformationRecord) {
    // Only the probe, loaded in SetUp, is listed.
    ASSERT_EQ(host().plugins().size(), 1u);
    EXPECT_EQ(host().plugins()[0]->shortName(), "Probe");
    EXPECT_EQ(host().plugins()[0]->version(), "1.2.3.4");
    EXPECT_THAT(records().createdServices, SizeIs(8));
    std::string error;
    // A missing DLL gives null and an error text containing "cannot load".
    EXPECT_EQ(host().load(binPath("no_such_plugin.dll"), &error), nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

// Reuses the SetUp of Intercepts, so the probe plug-in supplies the options page and the services
// used below.
class WindowServices : public Intercepts {};

TEST_F(WindowServices, OptionsDialogHostsPagesMarksChangesAndApplies) {
    sandbox::langPack().add("Enable", "Einschalten");
    sandbox::langPack().add("Colour", "Farbe");
    auto& options = sandbox::OptionsDialog::get();
    // Opening the dialog collects the probe's page, and the checks below look at its record and
    // its window.
    ASSERT_TRUE(options.open());
    ASSERT_EQ(options.pages().size(), 1u);
    const auto& page = options.pages()[0];
    EXPECT_EQ(page.title, "Probe");
    EXPECT_EQ(page.group, "Plugins");
    EXPECT_EQ(page.templateId, 200u);
    EXPECT_EQ(page.size, static_cast<std::int32_t>(sizeof(host::OptionPage)));
    HWND p = static_cast<HWND>(options.page(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetParent(p), static_cast<HWND>(options.window()));
    EXPECT_TRUE(GetWindowLongA(p, GWL_STYLE) & WS_CHILD) << "pages are children of the dialog";

    // Translated: captions yes, the edit field's data no.
    char text[64];
    GetDlgItemTextA(p, 301, text, sizeof text);
    EXPECT_STREQ(text, "Einschalten");
    GetDlgItemTextA(p, 302, text, sizeof text);
    EXPECT_STREQ(text, "Farbe");
    GetDlgItemTextA(p, 303, text, sizeof text);
    EXPECT_STREQ(text, "Colour");

    // The colour picker class keeps its colour.
    EXPECT_EQ(SendDlgItemMessageA(p, 300, sandbox::kColourPickerGet, 0, 0), 0x123456);
    SendDlgItemMessageA(p, 300, sandbox::kColourPickerSet, 0, 0xABCDEF);

    EXPECT_EQ(options.changedCount(), 0);
    // A BN_CLICKED from control 301 marks the page as changed, counted once.
    SendMessageA(p, WM_COMMAND, MAKEWPARAM(301, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(p, 301)));
    EXPECT_EQ(options.changedCount(), 1);
    options.apply();
    // Applying clears the changed count.
    EXPECT_EQ(options.changedCount(), 0);
    EXPECT_EQ(host().call("Probe/Applied", 0, 0), (1 << 24) | 0xABCDEF);
    options.close();
    EXPECT_FALSE(options.isOpen());
}

TEST_F(WindowServices, WindowPositionsRoundTripUnderThePrefix) {
    HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    host::WindowPosition pos{w, 0, "Facetrove", "History_"};
    // Before any save, restoring fails and leaves the window where it was made, at 10, 20, 300 by
    // 200.
    EXPECT_NE(host().call(names::kRestoreWindowPos, 0, &pos), 0) << "nothing stored yet";
    EXPECT_EQ(host().call(names::kSaveWindowPos, 0, &pos), 0);
    // Saving writes x, y, width and height under the module, each name joined to the prefix.
    EXPECT_EQ(db().number(0, "Facetrove", "History_x"), 10u);
    EXPECT_EQ(db().number(0, "Facetrove", "History_y"), 20u);
    EXPECT_EQ(db().number(0, "Facetrove", "History_width"), 300u);
    EXPECT_EQ(db().number(0, "Facetrove", "History_height"), 200u);
    // Only x and width change in the database, to 50 and 111.
    db().setDword(0, "Facetrove", "History_x", 50);
    db().setDword(0, "Facetrove", "History_width", 111);
    // Flag 2 keeps the position and applies the size.
    EXPECT_EQ(host().call(names::kRestoreWindowPos, 2, &pos), 0);
    RECT r;
    GetWindowRect(w, &r);
    // With flag 2 the stored x of 50 is ignored and left stays 10, while the stored width of 111
    // is applied.
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 111);
    DestroyWindow(w);
}

TEST_F(WindowServices, LoadBitmapReadsBmpFilesOnly) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // Fixed names in the temporary folder; both files are deleted at the end.
    const std::string bmp = std::string(dir) + "sandbox_test.bmp", txt = std::string(dir) + "sandbox_test.txt";
    // A 2x1 24-bit bitmap file.
    const unsigned char file[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                  1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  255, 0, 0, 0, 255, 0, 0, 0};
    // CREATE_ALWAYS replaces any file left from an earlier run.
    for (const auto& [path, bytes, size] : {std::tuple{bmp, file, sizeof file},
                                           std::tuple{txt, reinterpret_cast<const unsigned char*>("not a picture"), std::size_t{13}}}) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        WriteFile(f, bytes, static_cast<DWORD>(size), &written, nullptr);
        CloseHandle(f);
    }
    auto b = reinterpret_cast<HBITMAP>(host().call(names::kLoadBitmap, 0, bmp.c_str()));
    ASSERT_NE(b, nullptr);
    BITMAP info;
    GetObjectA(b, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 2);
    // The bitmap handed out by kLoadBitmap belongs to the caller, who deletes it.
    DeleteObject(b);
    // A file that is no BMP gives 0 instead of a bitmap.
    EXPECT_EQ(host().call(names::kLoadBitmap, 0, txt.c_str()), 0);
    DeleteFileA(bmp.c_str());
    DeleteFileA(txt.c_str());
}

}  // namespace
