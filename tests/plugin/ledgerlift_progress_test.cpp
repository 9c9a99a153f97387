// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A long import as the user sees it: the shell's progress dialog after about
// a second (the sandbox's recording stand-in, and once the real one), Cancel,
// the owner window disabled meanwhile, COM set up and undone, and an import
// that is not cancelled ending exactly as it always did.
#include <objbase.h>

#include "ledgerlift_test_support.h"
#include "sandbox/json.h"
#include "sandbox/progress_dialog.h"

using namespace ledgerlift_test;
namespace names = host::names;

namespace {

constexpr std::uint32_t kAutoTime = 0x2, kNoMinimize = 0x8;

class LedgerliftProgress : public LedgerliftTest {
protected:
    HWND owner() { return static_cast<HWND>(host().contactListWindow()); }
    std::string dbJson() {
        sandbox::JsonWriter out;
        db().dump(out);
        return out.str();
    }
    // Messages to numbers 1001, 1002, ... (one contact each), then the ending entry.
    static std::vector<Record> messages(int n) {
        std::vector<Record> r;
        for (int i = 0; i < n; ++i) r.push_back({1, 1001 + i, "m" + std::to_string(i), 0, kTime + i});
        return r;
    }
    void expectClosedAndBalanced() {
        for (const auto& d : sandbox::progressDialogs()) {
            EXPECT_TRUE(d.started);
            EXPECT_TRUE(d.stopped);
            EXPECT_EQ(d.references, 0) << "released exactly once";
            EXPECT_FALSE(d.ownerEnabledWhileShown);
            EXPECT_TRUE(d.ownerEnabledAtStop) << "the owner enabled before the dialog goes, so it gets the activation";
            ASSERT_FALSE(d.calls.empty());
            EXPECT_EQ(d.calls.back(), "Release");
        }
        EXPECT_EQ(sandbox::comCalls().balance, 0) << "every CoInitializeEx undone";
        EXPECT_TRUE(IsWindowEnabled(owner())) << "the owner is enabled again";
        EXPECT_THAT(records().hostErrors, IsEmpty());
    }
};

TEST_F(LedgerliftProgress, ShortImportShowsNothingAndLeavesComAlone) {
    // The clock stands still: the import never runs for a second.
    import(messages(3));
    EXPECT_EQ(onlyBox(), "Import complete!Total: 3 contacts, 4 messages");
    EXPECT_THAT(sandbox::progressDialogs(), IsEmpty());
    EXPECT_THAT(sandbox::comCalls().initResults, IsEmpty()) << "COM is only set up for a dialog";
    expectClosedAndBalanced();
}

TEST_F(LedgerliftProgress, LongImportShowsItsProgressAndOtherwiseEndsAsAlways) {
    const History h = historyOf({{1, 7, "a", 0, kTime}, {4, 7, "d\xFE" "u", 1, kTime}, {20, 8, "admin", 0, kTime},
                                 {1, 20000, "passed over", 0, kTime}, {3, 9, "contact only", 0, kTime},
                                 {1, 8, "b", 1, kTime}});
    // The same files with a clock that stands still: no dialog.
    import(h);
    const std::string quietBox = onlyBox();
    const std::string quietDb = dbJson();
    const auto quietTranslations = records().translations;

    ASSERT_NO_FATAL_FAILURE(restart());
    // 400 ms per clock reading: the dialog comes up at the third entry.
    sandbox::progressScript().clockStep = 400;
    import(h);
    EXPECT_EQ(onlyBox(), quietBox);
    EXPECT_EQ(quietBox, "Import complete!Total: 3 contacts, 7 messages");
    EXPECT_EQ(dbJson(), quietDb) << "the same contacts, settings and events";
    EXPECT_EQ(records().translations, quietTranslations) << "the same language-pack lookups";

    ASSERT_THAT(sandbox::progressDialogs(), SizeIs(1));
    const auto& d = sandbox::progressDialogs()[0];
    EXPECT_EQ(d.title, "Importing the ICQ Corp history");
    EXPECT_EQ(d.owner, reinterpret_cast<std::uintptr_t>(owner()));
    EXPECT_FALSE(d.ownerWasEnabled) << "the owner is disabled by the import itself";
    EXPECT_EQ(d.flags, kAutoTime | kNoMinimize) << "not modal: the import disables the owner";
    EXPECT_EQ(d.lines[0], "Index entries read: 6 of 7");
    EXPECT_EQ(d.lines[1], "Contacts created: 4, events added: 4");
    EXPECT_EQ(d.completed, 6u);
    EXPECT_EQ(d.total, 7u);
    EXPECT_EQ(d.asks, 4) << "once after each entry from the third on";
    const std::vector<std::string> opening(d.calls.begin(), d.calls.begin() + 5);
    EXPECT_EQ(opening, (std::vector<std::string>{"SetTitle", "SetLine 1", "SetLine 2", "SetProgress64",
                                                 "StartProgressDialog"}))
        << "never shown empty";
    EXPECT_EQ(sandbox::comCalls().initResults, std::vector<std::int32_t>{S_OK});
    EXPECT_EQ(sandbox::comCalls().uninitialisations, 1);
    expectClosedAndBalanced();
}

TEST_F(LedgerliftProgress, CancelStopsAfterTheCurrentRecordKeepsItAndSaysSo) {
    // The clock moves a second per reading: the dialog is up after the first
    // entry, and HasUserCancelled is asked once after each entry.
    struct Case {
        int cancelAt;
        std::vector<Record> records;
        std::string counts;  // the lines after "Import cancelled!"
        std::size_t contacts, events;
    } cases[] = {
        {1, messages(6), "Index entries read: 1 / 7\r\nContacts created: 1\r\nEvents added: 1", 1, 1},
        {4, messages(6), "Index entries read: 4 / 7\r\nContacts created: 4\r\nEvents added: 4", 4, 4},
        // A passed-over entry counts as read; the administrator as a contact made.
        {3, {{1, 20000, "x", 0, kTime}, {20, 5, "y", 0, kTime}, {1, 5, "z", 0, kTime}, {1, 6, "never", 0, kTime}},
         "Index entries read: 3 / 5\r\nContacts created: 2\r\nEvents added: 2", 2, 2},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cancelAt);
        ASSERT_NO_FATAL_FAILURE(restart());
        sandbox::progressScript().clockStep = 1000;
        sandbox::progressScript().cancelAtAsk = k.cancelAt;
        const std::string data = write(historyOf(k.records), "cancel" + std::to_string(++n));
        records().translations.clear();
        importPath(data);

        EXPECT_EQ(onlyBox(), "Import cancelled!\r\n" + k.counts);
        EXPECT_EQ(lastCaption(), "Information");
        EXPECT_EQ(records().translations, (std::vector<std::string>{"Import cancelled!", "Index entries read:",
                                                                    "Contacts created:", "Events added:",
                                                                    "Information"}));
        std::size_t events = 0;
        for (auto c : db().contacts()) events += db().events(c).size();
        EXPECT_THAT(db().contacts(), SizeIs(k.contacts)) << "what was imported stays";
        EXPECT_EQ(events, k.events);
        ASSERT_THAT(sandbox::progressDialogs(), SizeIs(1));
        EXPECT_EQ(sandbox::progressDialogs()[0].asks, k.cancelAt) << "not asked again after the cancel";
        expectClosedAndBalanced();
        // Both files are closed before the box.
        EXPECT_TRUE(DeleteFileA(data.c_str()));
    }
}

TEST_F(LedgerliftProgress, CancelIsAskedByTimeNotAfterEveryEntry) {
    // 10 ms per clock reading, one reading per entry: the dialog comes up at
    // entry 100 (one second), and is asked about Cancel there and then at
    // most every 100 ms: entries 100, 110, ..., 300.
    sandbox::progressScript().clockStep = 10;
    import(messages(300));
    EXPECT_EQ(onlyBox(), "Import complete!Total: 300 contacts, 301 messages");
    ASSERT_THAT(sandbox::progressDialogs(), SizeIs(1));
    EXPECT_EQ(sandbox::progressDialogs()[0].asks, 21);
    EXPECT_EQ(sandbox::progressDialogs()[0].lines[0], "Index entries read: 300 of 301");
    expectClosedAndBalanced();

    // Cancel at the third question: the import stops after that entry's
    // record, which is kept.
    ASSERT_NO_FATAL_FAILURE(restart());
    sandbox::progressScript().clockStep = 10;
    sandbox::progressScript().cancelAtAsk = 3;
    importPath(write(historyOf(messages(300)), "cancelled"));
    EXPECT_EQ(onlyBox(),
              "Import cancelled!\r\nIndex entries read: 120 / 301\r\nContacts created: 120\r\nEvents added: 120");
    EXPECT_THAT(db().contacts(), SizeIs(120));
    ASSERT_THAT(sandbox::progressDialogs(), SizeIs(1));
    EXPECT_EQ(sandbox::progressDialogs()[0].asks, 3);
    expectClosedAndBalanced();
}

TEST_F(LedgerliftProgress, EntriesAppendedDuringTheImportAreImportedAndTheBarFollowsTheIndex) {
    // ICQCorp still running: while the first record is imported it appends
    // two messages to both files, as a client that keeps its files open does.
    const std::vector<Record> first = messages(3), later = {{1, 2001, "later", 0, kTime}, {1, 2002, "later", 1, kTime}};
    const History before = historyOf(first, false);
    History after = before;
    for (const auto& r : later) after.add(r);
    const std::string data = write(before, "growing");
    const std::string index = temp_.file("growing.idx");
    bool appended = false;
    host().provide(names::kTimestampToLocal, [&](host::WParam w, host::LParam) -> host::Result {
        if (!appended) {
            appended = true;
            auto append = [](const std::string& path, const icq_fixture::Bytes& whole, std::size_t from) {
                HANDLE f = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
                DWORD n = 0;
                const BOOL ok = WriteFile(f, whole.data() + from, static_cast<DWORD>(whole.size() - from), &n, nullptr);
                CloseHandle(f);
                return ok && n == whole.size() - from;
            };
            EXPECT_TRUE(append(data, after.data(), before.data().size()));
            EXPECT_TRUE(append(index, after.index(), before.index().size()));
        }
        return static_cast<host::Result>(w);
    });
    sandbox::progressScript().clockStep = 1000;  // the dialog shown from the first entry, refreshed at each
    importPath(data);
    EXPECT_EQ(onlyBox(), "Import complete!Total: 5 contacts, 5 messages");
    EXPECT_NE(byUin(2001), 0u);
    ASSERT_THAT(events(byUin(2002)), SizeIs(1));
    ASSERT_THAT(sandbox::progressDialogs(), SizeIs(1));
    const auto& d = sandbox::progressDialogs()[0];
    EXPECT_EQ(d.lines[0], "Index entries read: 5 of 5");
    EXPECT_EQ(d.completed, 5u);
    EXPECT_EQ(d.total, 5u);
    expectClosedAndBalanced();  // no progress past its total on the way
}

TEST_F(LedgerliftProgress, WithoutTheDialogTheImportGoesOn) {
    sandbox::progressScript().clockStep = 1000;
    sandbox::progressScript().creationFailure = static_cast<std::int32_t>(REGDB_E_CLASSNOTREG);
    sandbox::progressScript().cancelAtAsk = 1;  // nobody can press Cancel on a dialog that is not there
    import(messages(5));
    EXPECT_EQ(onlyBox(), "Import complete!Total: 5 contacts, 6 messages");
    EXPECT_THAT(sandbox::progressDialogs(), IsEmpty());
    EXPECT_THAT(sandbox::comCalls().initResults, SizeIs(1)) << "tried once, not for every record";
    EXPECT_EQ(sandbox::comCalls().uninitialisations, 1);
    expectClosedAndBalanced();
}

TEST_F(LedgerliftProgress, ComAlreadySetUpOnTheHostThreadIsKeptAsItWas) {
    struct Case {
        const char* name;
        DWORD mode;
        HRESULT pluginGets;
        int uninitialisations;
    } cases[] = {
        {"single-threaded apartment", COINIT_APARTMENTTHREADED, S_FALSE, 1},
        // COM is usable all the same: the dialog is still shown, and COM is not the plug-in's to undo.
        {"multithreaded apartment", COINIT_MULTITHREADED, RPC_E_CHANGED_MODE, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(CoInitializeEx(nullptr, k.mode), S_OK);
        sandbox::progressScript().clockStep = 1000;
        import(messages(3));
        EXPECT_EQ(onlyBox(), "Import complete!Total: 3 contacts, 4 messages");
        EXPECT_THAT(sandbox::progressDialogs(), SizeIs(1));
        EXPECT_EQ(sandbox::comCalls().initResults, std::vector<std::int32_t>{k.pluginGets});
        EXPECT_EQ(sandbox::comCalls().uninitialisations, k.uninitialisations);
        expectClosedAndBalanced();
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK) << "the host's COM is still there";
        EXPECT_EQ(type, k.mode == COINIT_MULTITHREADED ? APTTYPE_MTA : APTTYPE_MAINSTA);
        CoUninitialize();
    }
}

TEST_F(LedgerliftProgress, OwnerWindowIsDisabledWhileTheImportRunsAndOnlyThen) {
    std::vector<bool> enabled;  // the owner at each record's time conversion
    host().provide(names::kTimestampToLocal, [&](host::WParam w, host::LParam) -> host::Result {
        enabled.push_back(IsWindowEnabled(owner()) != FALSE);
        return static_cast<host::Result>(w);
    });
    import(messages(3));
    onlyBox();
    EXPECT_EQ(enabled, std::vector<bool>(3, false));
    EXPECT_TRUE(IsWindowEnabled(owner()));

    // A window already disabled by someone else is left disabled.
    EnableWindow(owner(), FALSE);
    import(messages(2));
    onlyBox();
    EXPECT_FALSE(IsWindowEnabled(owner()));
    EnableWindow(owner(), TRUE);
    expectClosedAndBalanced();
}

TEST_F(LedgerliftProgress, TheShellsOwnDialogShowsTheImportAndItsCancelButtonStopsIt) {
    // Wine's dialog on its own thread, under the null display driver: the
    // stand-in passes every call on and presses the real Cancel button.
    sandbox::progressScript().realDialog = true;
    sandbox::progressScript().clockStep = 1000;
    sandbox::progressScript().cancelAtAsk = 3;
    import(messages(5));
    EXPECT_EQ(onlyBox(), "Import cancelled!\r\nIndex entries read: 3 / 6\r\nContacts created: 3\r\nEvents added: 3");
    ASSERT_THAT(sandbox::progressDialogs(), SizeIs(1));
    EXPECT_TRUE(sandbox::progressDialogs()[0].real);
    expectClosedAndBalanced();
}

// The stand-in is as strict as the shell's dialog and COM: a plug-in that
// misuses them (tests/plugin/progress_probe_plugin.cpp) gets a host error for each.
TEST(ProgressDialogStandIn, ReportsEveryMisuse) {
    struct Case {
        int misuse;
        const char* error;  // the host error; null: none
    } cases[] = {
        {0, nullptr},
        {1, "progress dialog: SetLine 1 after StopProgressDialog"},
        {2, "progress dialog: Release of a dialog already released"},
        {3, "progress dialog: SetLine of line 4 (there are lines 1 to 3)"},
        {4, "progress dialog: progress 11 past its total 10"},
        {5, "progress dialog: started twice"},
        {6, "progress dialog: dialog 1 never released (1 references)"},
        {8, "progress dialog: HasUserCancelled after the last Release"},
        {9, "progress dialog: COM left initialised by a plug-in (1 CoInitializeEx calls not undone)"},
        {10, "progress dialog: CoUninitialize without a CoInitializeEx of its own"},
    };
    sandbox::Host& host = sandbox::Host::get();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.misuse);
        host.reset();
        std::string error;
        ASSERT_NE(host.load(testing_support::binPath("progress_probe_plugin.dll"), &error), nullptr) << error;
        EXPECT_EQ(host.call("Probe/ProgressDialog", k.misuse, 0), S_OK);
        ASSERT_THAT(sandbox::progressDialogs(), SizeIs(1));
        host.unloadAll();  // what is still held is reported now
        const std::vector<std::string> expected = k.error ? std::vector<std::string>{k.error} : std::vector<std::string>{};
        EXPECT_EQ(host.records().hostErrors, expected);
    }
    // Without COM on the thread, COM's own answer, and no dialog.
    host.reset();
    std::string error;
    ASSERT_NE(host.load(testing_support::binPath("progress_probe_plugin.dll"), &error), nullptr) << error;
    EXPECT_EQ(static_cast<HRESULT>(host.call("Probe/ProgressDialog", 7, 0)), CO_E_NOTINITIALIZED);
    EXPECT_THAT(sandbox::progressDialogs(), IsEmpty());
    host.reset();
}

}  // namespace
