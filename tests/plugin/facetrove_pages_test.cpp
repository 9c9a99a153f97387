// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar plug-in's two options pages inside the sandbox's options
// dialog: the page records, what each page shows at opening, what it takes
// and writes on apply, the folder browser, the JPEG quality clamp, the two
// colour boxes and the controls that need the image library. Driven by the
// messages that clicks and typing produce.
#include <windows.h>

#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "facetrove_windows.h"
#include "host/host_records.h"
#include "sandbox/langpack.h"
#include "sandbox/options_dialog.h"
#include "tests/facetrove_option_table.h"

using namespace facetrove_windows;
using facetrove_options::keysOf;
using facetrove_options::kModule;
using facetrove_options::kOptions;
using facetrove_options::Page;
using testing_support::binFolder;
namespace names = host::names;

namespace {

// Every global key of the module written while a test runs, in order.
std::vector<std::string> g_written;

// Hooked on the setting-changed event with a host::SettingWrite behind the second argument. Only
// writes of contact 0 (the global settings) to kModule are appended, so per-contact writes and
// other modules' keys never reach g_written. Answers 0.
host::Result HOST_CDECL recordWrite(host::WParam contact, host::LParam l) {
    const auto* w = reinterpret_cast<const host::SettingWrite*>(l);
    if (contact == 0 && w && w->module && std::strcmp(w->module, kModule) == 0) g_written.push_back(w->name);
    return 0;
}

// Each test first calls start() to load a fresh plug-in copy, then open() to get the two page
// windows. Helpers then drive those windows with the same messages a user's clicks and typing
// would produce.
class OptionsPages : public WindowTest {
protected:
    // g_written lives at namespace scope and outlives a test, so it is emptied before each one.
    void SetUp() override {
        WindowTest::SetUp();
        g_written.clear();
    }

    sandbox::OptionsDialog& dialog() { return sandbox::OptionsDialog::get(); }

    // Loads a copy of the plug-in with the named libraries beside it; false,
    // with the test failed, when a file is missing or the copy does not load.
    bool start(const std::vector<std::string>& libraries = {}) {
        // An empty path means the plug-in or one of the named libraries could not be copied into
        // folder_.
        const std::string path = pluginCopy(folder_.path(), libraries);
        EXPECT_FALSE(path.empty()) << "the plug-in or a library is not in " << binFolder() << ": the build makes them all";
        if (path.empty()) return false;
        std::string error;
        // On failure load leaves plugin_ null and puts the host's reason in error, which the
        // expectation below prints.
        plugin_ = host().load(path, &error);
        EXPECT_NE(plugin_, nullptr) << error;
        return plugin_ != nullptr;
    }

    void open() {
        // An ASSERT in a void helper returns only from open(); the calling test goes on with
        // whatever general_ and popup_ hold.
        ASSERT_TRUE(dialog().open());
        // Each page is found by its group name under the "Facetrove" title, so general_ and popup_
        // point at this opening's windows after every reopening.
        general_ = pageOf("Plugins");
        popup_ = pageOf("PopUps");
        ASSERT_NE(general_, nullptr);
        ASSERT_NE(popup_, nullptr);
        // The hook goes in after the pages are filled, so g_written holds only the writes made by
        // later applies.
        host().hook(names::kEventSettingChanged, recordWrite);
    }

    HWND pageOf(const std::string& group) {
        // find answers a negative index when no page has that group and title, and that becomes
        // nullptr.
        const int i = dialog().find(group, "Facetrove");
        return i < 0 ? nullptr : static_cast<HWND>(dialog().page(static_cast<std::size_t>(i)));
    }

    // nullopt when the global kModule key is absent; otherwise its stored number.
    std::optional<std::uint32_t> stored(const std::string& key) { return db().number(0, kModule, key); }

    // After an apply: every option of the page stored with its type, each
    // number the default but for the `changed` ones.
    void expectStored(Page page, const std::map<std::string, std::uint32_t>& changed) {
        // Walks the shared option table and keeps only the rows of `page`. Every such key must
        // exist with the table's type; text keys are not compared by value. For example, with
        // changed {"Remove", 1} the Remove key must hold 1, and every other numeric key its table
        // default.
        for (const auto& row : kOptions) {
            if (row.page != page) continue;
            SCOPED_TRACE(row.key);
            const sandbox::Setting* s = db().find(0, kModule, row.key);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->type, row.type);
            if (row.type == host::kTypeText) continue;
            const auto c = changed.find(row.key);
            EXPECT_EQ(stored(row.key), c != changed.end() ? c->second : static_cast<std::uint32_t>(row.byDefault));
        }
    }

    static bool isChecked(HWND page, int control) { return IsDlgButtonChecked(page, control) == BST_CHECKED; }
    static bool isEnabled(HWND page, int control) { return IsWindowEnabled(GetDlgItem(page, control)) != FALSE; }

    // Typing into an edit field: the text changes and the field tells its page.
    static void type(HWND page, int control, const std::string& text) { SetDlgItemTextA(page, control, text.c_str()); }

    // The options dialog's apply notification to one page only.
    void applyPage(HWND page) {
        // The notification looks as if it came from the options dialog's own window. Because it
        // goes to one page, only that page's keys are written, and the tests compare g_written
        // with keysOf of that page alone.
        NMHDR header{};
        header.hwndFrom = static_cast<HWND>(dialog().window());
        header.code = static_cast<UINT>(-202);  // PSN_APPLY
        SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }

    // Choosing a list item with the mouse.
    static void choose(HWND page, int control, int index) {
        HWND list = GetDlgItem(page, control);
        // CB_SETCURSEL changes the selection without notifying the parent.
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // So the CBN_SELCHANGE that a mouse choice would send to the page is sent here by hand.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(control, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }

    // Picking a colour in the host's picker, which then tells its page.
    static void pickColour(HWND page, int control, std::uint32_t colour) {
        HWND picker = GetDlgItem(page, control);
        // The host picker takes the new colour through its own set message.
        SendMessageA(picker, sandbox::kColourPickerSet, 0, static_cast<LPARAM>(colour));
        // Then the page receives a WM_COMMAND from the picker with notification code 0, as after a
        // pick.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(control, 0), reinterpret_cast<LPARAM>(picker));
    }

    // folder_ holds the plug-in copy for the test's lifetime. general_ and popup_ are replaced on
    // each open().
    TempFolder folder_;
    sandbox::Plugin* plugin_ = nullptr;
    HWND general_ = nullptr, popup_ = nullptr;
};

TEST_F(OptionsPages, BothPagesAreAddedWithTheirRecordsAtEveryOpening) {
    ASSERT_TRUE(start());
    open();
    const auto pages = dialog().pages();
    // One opening yields exactly two page records, the general page first.
    ASSERT_THAT(pages, SizeIs(2));
    const struct {
        std::uintptr_t templateId;
        const char* group;
    } expected[] = {{110, "Plugins"}, {101, "PopUps"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& p = pages[i];
        SCOPED_TRACE(expected[i].group);
        EXPECT_EQ(p.size, static_cast<std::int32_t>(sizeof(host::OptionPage)));  // 60 on the 32-bit release
        EXPECT_EQ(p.position, 0);
        EXPECT_EQ(p.title, std::optional<std::string>("Facetrove"));
        EXPECT_NE(p.procedure, 0u);
        EXPECT_EQ(p.templateId, expected[i].templateId);
        // The pages' resources come from the loaded plug-in's own module.
        EXPECT_EQ(p.instance, reinterpret_cast<std::uintptr_t>(plugin_->module()));
        EXPECT_EQ(p.icon, 0u);
        EXPECT_EQ(p.group, std::optional<std::string>(expected[i].group));
        EXPECT_EQ(p.groupPosition, 0);
        EXPECT_EQ(p.groupIcon, 0u);
        EXPECT_EQ(p.flags, 4u);
        EXPECT_EQ(p.expertOnlyDown, 0);
        EXPECT_EQ(p.expertOnlyRight, 0);
        EXPECT_EQ(p.expertOnlyControls, 0u);
        EXPECT_EQ(p.expertOnlyCount, 0);
        EXPECT_NE(p.dialogToken, 0u);
    }
    // Each page has its own dialog procedure.
    EXPECT_NE(pages[0].procedure, pages[1].procedure);

    // Closing and reopening makes the plug-in add its pages again.
    dialog().close();
    open();
    // pages() keeps the records of both openings: two per opening, so four.
    EXPECT_EQ(dialog().pages().size(), 4u);
}

TEST_F(OptionsPages, GeneralPageShowsTheStoredOptions) {
    const struct {
        const char* key;
        std::uint8_t value;
        // The stored values mix 0 and 1, so a page that checked every box, or none, would fail.
        int control;
    } flags[] = {{"Autoload", 0, IDC_FT_AUTOLOAD},
                 {"Popup_Enable", 1, IDC_FT_POPUP_ENABLE},
                 {"Visibles_Only", 0, IDC_FT_VISIBLES_ONLY},
                 {"Avatars_History", 1, IDC_FT_AVATARS_HISTORY},
                 {"Remove", 1, IDC_FT_REMOVE},
                 {"Duplicated", 0, IDC_FT_DUPLICATED}};
    // The settings are written before start(), so the plug-in reads them when it loads and when
    // the pages open.
    for (const auto& f : flags) db().setByte(0, kModule, f.key, f.value);
    db().setText(0, kModule, "History_Folder", "D:\\Chat\\Avatars History\\");
    // The format buttons run BMP, PNG, GIF, JPEG, and Compression 2 is expected to check GIF only.
    db().setByte(0, kModule, "Compression", 2);
    db().setByte(0, kModule, "Quality", 90);
    ASSERT_TRUE(start());
    open();

    for (const auto& f : flags) EXPECT_EQ(isChecked(general_, f.control), f.value != 0) << f.key;
    EXPECT_EQ(itemText(general_, IDC_FT_FOLDER), "D:\\Chat\\Avatars History\\");
    for (int control : {IDC_FT_FORMAT_BMP, IDC_FT_FORMAT_PNG, IDC_FT_FORMAT_GIF, IDC_FT_FORMAT_JPEG})
        EXPECT_EQ(isChecked(general_, control), control == IDC_FT_FORMAT_GIF) << control;
    EXPECT_EQ(itemText(general_, IDC_FT_QUALITY), "90");

    // Without the image library only the format and quality controls are off.
    for (int control : {IDC_FT_FORMAT_GROUP, IDC_FT_FORMAT_BMP, IDC_FT_FORMAT_PNG, IDC_FT_FORMAT_GIF,
                        IDC_FT_FORMAT_JPEG, IDC_FT_QUALITY_LABEL, IDC_FT_QUALITY})
        EXPECT_FALSE(isEnabled(general_, control)) << control;
    for (int control :
         {IDC_FT_GENERAL_GROUP, IDC_FT_POPUP_ENABLE, IDC_FT_VISIBLES_ONLY, IDC_FT_AUTOLOAD, IDC_FT_AVATARS_HISTORY,
          IDC_FT_FOLDER_LABEL, IDC_FT_FOLDER, IDC_FT_BROWSE, IDC_FT_REMOVE, IDC_FT_DUPLICATED})
        EXPECT_TRUE(isEnabled(general_, control)) << control;
    // The folder field is read-only, so its text changes only through the Browse button.
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(general_, IDC_FT_FOLDER), GWL_STYLE) & ES_READONLY);
}

TEST_F(OptionsPages, GeneralPageApplyWritesItsKeysInOrderAndNoOthers) {
    // A stored folder, so the test can check that apply writes it back unchanged.
    db().setText(0, kModule, "History_Folder", "D:\\Chat\\Avatars History\\");
    ASSERT_TRUE(start());
    open();
    click(general_, IDC_FT_AUTOLOAD);         // off
    click(general_, IDC_FT_REMOVE);           // on
    click(general_, IDC_FT_AVATARS_HISTORY);  // off
    // The clicks mark the page changed in the host dialog.
    EXPECT_GT(dialog().changedCount(), 0);
    applyPage(general_);

    // The page writes each of its own keys once, in table order, and none of the popup page's
    // keys.
    EXPECT_EQ(g_written, keysOf(Page::General));
    expectStored(Page::General, {{"Autoload", 0}, {"Avatars_History", 0}, {"Remove", 1}});
    // The folder was never browsed, so the stored text is written back as read.
    EXPECT_EQ(db().text(0, kModule, "History_Folder"), std::optional<std::string>("D:\\Chat\\Avatars History\\"));

    // The applied options are the plug-in's from now on: a second opening shows them.
    dialog().close();
    open();
    // The second opening shows the applied values, not the values read at load.
    EXPECT_FALSE(isChecked(general_, IDC_FT_AUTOLOAD));
    EXPECT_TRUE(isChecked(general_, IDC_FT_REMOVE));
}

TEST_F(OptionsPages, WithoutTheImageLibraryTheStoredFormatIsWrittenBackUnchanged) {
    // With no button for 7, every format button stays unchecked, and apply must still keep 7.
    db().setByte(0, kModule, "Compression", 7);  // no button for it
    db().setByte(0, kModule, "Quality", 10);
    ASSERT_TRUE(start());
    open();
    for (int control : {IDC_FT_FORMAT_BMP, IDC_FT_FORMAT_PNG, IDC_FT_FORMAT_GIF, IDC_FT_FORMAT_JPEG})
        EXPECT_FALSE(isChecked(general_, control)) << control;
    // Apply over the whole dialog. Quality 10 is below the floor, so 25 is stored and shown even
    // though the quality field is disabled.
    dialog().apply();
    EXPECT_EQ(stored("Compression"), 7u);
    EXPECT_EQ(stored("Quality"), 25u);
    EXPECT_EQ(itemText(general_, IDC_FT_QUALITY), "25");
}

TEST_F(OptionsPages, JpegQualityIsClampedAndTheFieldRewritten) {
    ASSERT_TRUE(start());
    open();
    const struct {
        const char* typed;
        std::uint32_t stored;
        const char* shown;
    } cases[] = {
        {"300", 100, "100"}, {"10", 25, "25"},  {"070", 70, "070"},  // in range: the field is not rewritten
        {"25", 25, "25"},    {"100", 100, "100"}, {"", 25, "25"},  {"abc", 25, "25"},
        {"-40", 25, "25"},   {"99999999999", 100, "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        type(general_, IDC_FT_QUALITY, c.typed);
        dialog().apply();
        EXPECT_EQ(stored("Quality"), c.stored);
        EXPECT_EQ(itemText(general_, IDC_FT_QUALITY), c.shown);
    }
}

TEST_F(OptionsPages, FolderBrowserAppendsTheSubfolderByTheDriveRootRule) {
    db().setText(0, kModule, "History_Folder", "C:\\Old\\Avatars History\\");
    // A translation for the browser's title, so the browse record can show that the langpack was
    // used.
    sandbox::langPack().add("Select the folder where you want to save /Avatars History/ subfolder :",
                            "Choisissez le dossier");
    ASSERT_TRUE(start());
    open();
    // "C:\" plus 245 characters is 248, and adding the "\Avatars History\" suffix passes the path
    // limit, so this answer is refused.
    const std::string tooLong = "C:\\" + std::string(245, 'a');  // no room for "\Avatars History\"
    const struct {
        std::optional<std::string> answer;  // nullopt: cancelled; "": no file-system path
        const char* shown;
    } cases[] = {
        {std::string("D:\\"), "D:\\Avatars History\\"},
        {std::string("D:\\Chat"), "D:\\Chat\\Avatars History\\"},
        {std::nullopt, "D:\\Chat\\Avatars History\\"},
        {std::string(""), "D:\\Chat\\Avatars History\\"},
        {tooLong, "D:\\Chat\\Avatars History\\"},
        {std::string("E:\\Pictures\\Faces"), "E:\\Pictures\\Faces\\Avatars History\\"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // One queued answer per click, in case order.
        sandbox::answers().folder.push_back(cases[i].answer);
        const int changedBefore = dialog().changedCount();
        click(general_, IDC_FT_BROWSE);
        EXPECT_EQ(itemText(general_, IDC_FT_FOLDER), cases[i].shown);
        // A cancelled browse marks the page changed as well.
        EXPECT_GT(dialog().changedCount(), changedBefore);
        // Every click opens the browser, including the cases whose answer is rejected, so the
        // record count grows by one per case.
        ASSERT_THAT(records().folderBrowses, SizeIs(i + 1));
        const auto& browse = records().folderBrowses.back();
        EXPECT_EQ(browse.owner, reinterpret_cast<std::uintptr_t>(general_));
        EXPECT_EQ(browse.root, 0u);
        EXPECT_EQ(browse.title, std::optional<std::string>("Choisissez le dossier"));
        // The browser is owned by the general page, with the same flags, no root and no callback
        // on every click.
        EXPECT_EQ(browse.flags, 0x41u);
        EXPECT_EQ(browse.callback, 0u);
    }
    EXPECT_EQ(db().text(0, kModule, "History_Folder"), std::optional<std::string>("C:\\Old\\Avatars History\\"))
        << "nothing is stored before apply";
    // Apply stores the last shown folder, from the final case.
    dialog().apply();
    EXPECT_EQ(db().text(0, kModule, "History_Folder"),
              std::optional<std::string>("E:\\Pictures\\Faces\\Avatars History\\"));
}

TEST_F(OptionsPages, TheImageLibraryEnablesTheFormatControls) {
    // The image library is copied beside the plug-in copy.
    ASSERT_TRUE(start({"Pictoforge.dll"}));
    open();
    for (int control : {IDC_FT_FORMAT_GROUP, IDC_FT_FORMAT_BMP, IDC_FT_FORMAT_PNG, IDC_FT_FORMAT_GIF,
                        IDC_FT_FORMAT_JPEG, IDC_FT_QUALITY_LABEL, IDC_FT_QUALITY})
        EXPECT_TRUE(isEnabled(general_, control)) << control;
    // With nothing stored, BMP is the checked format.
    EXPECT_TRUE(isChecked(general_, IDC_FT_FORMAT_BMP));
    click(general_, IDC_FT_FORMAT_JPEG);
    // The format buttons act as one group: checking JPEG unchecks BMP.
    EXPECT_TRUE(isChecked(general_, IDC_FT_FORMAT_JPEG));
    EXPECT_FALSE(isChecked(general_, IDC_FT_FORMAT_BMP));
    type(general_, IDC_FT_QUALITY, "85");
    dialog().apply();
    // JPEG is format 3, after BMP 0, PNG 1 and GIF 2.
    EXPECT_EQ(stored("Compression"), 3u);
    EXPECT_EQ(stored("Quality"), 85u);
}

TEST_F(OptionsPages, PopupPageShowsTheStoredOptions) {
    db().setDword(0, kModule, "Background_Color", 0x123456);
    db().setDword(0, kModule, "Text_Color", 0x654321);
    // With Windows colours on, both pickers and the "default colours" box are expected disabled.
    db().setByte(0, kModule, "Windows_Colors", 1);
    // The timeout buttons run popup, custom, permanent, and 1 selects custom.
    db().setByte(0, kModule, "Timeout", 1);
    db().setDword(0, kModule, "Delay", 12);
    db().setByte(0, kModule, "Popup_Notify", 1);
    db().setByte(0, kModule, "Left_Click", 2);
    db().setByte(0, kModule, "Right_Click", 3);
    // Only "Close Popup" gets a translation, so the other three click actions keep their English
    // text in the lists.
    sandbox::langPack().add("Close Popup", "Fermer");
    sandbox::langPack().add("Popup colors", "Couleurs");
    ASSERT_TRUE(start());
    open();

    // The pickers report their colour through the host picker's get message.
    EXPECT_EQ(SendDlgItemMessageA(popup_, IDC_FT_BACKGROUND_COLOUR, sandbox::kColourPickerGet, 0, 0), 0x123456);
    EXPECT_EQ(SendDlgItemMessageA(popup_, IDC_FT_TEXT_COLOUR, sandbox::kColourPickerGet, 0, 0), 0x654321);
    EXPECT_FALSE(isChecked(popup_, IDC_FT_DEFAULT_COLOURS));
    EXPECT_TRUE(isChecked(popup_, IDC_FT_WINDOWS_COLOURS));
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_BACKGROUND_COLOUR));
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_TEXT_COLOUR));
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_DEFAULT_COLOURS)) << "\"Use Windows colors\" is checked";
    EXPECT_TRUE(isEnabled(popup_, IDC_FT_WINDOWS_COLOURS));
    for (int control : {IDC_FT_TIMEOUT_POPUP, IDC_FT_TIMEOUT_CUSTOM, IDC_FT_TIMEOUT_PERMANENT})
        EXPECT_EQ(isChecked(popup_, control), control == IDC_FT_TIMEOUT_CUSTOM) << control;
    EXPECT_EQ(itemText(popup_, IDC_FT_DELAY), "12");
    EXPECT_FALSE(isChecked(popup_, IDC_FT_NOTIFY_EARLY));
    EXPECT_TRUE(isChecked(popup_, IDC_FT_NOTIFY_LOADED));
    EXPECT_EQ(itemText(popup_, IDC_FT_COLOURS_GROUP), "Couleurs") << "the page is translated";

    // Both click lists hold the same four actions in this order.
    const char* actions[] = {"Fermer", "View Avatars History", "Open Message Windows", "Show User Details"};
    for (int control : {IDC_FT_LEFT_CLICK, IDC_FT_RIGHT_CLICK}) {
        ASSERT_EQ(SendDlgItemMessageA(popup_, control, CB_GETCOUNT, 0, 0), 4);
        for (int i = 0; i < 4; ++i) {
            char item[64] = "";
            SendDlgItemMessageA(popup_, control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            EXPECT_STREQ(item, actions[i]) << control << " item " << i;
        }
    }
    // The stored Left_Click 2 and Right_Click 3 select those list indices.
    EXPECT_EQ(SendDlgItemMessageA(popup_, IDC_FT_LEFT_CLICK, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageA(popup_, IDC_FT_RIGHT_CLICK, CB_GETCURSEL, 0, 0), 3);
}

TEST_F(OptionsPages, PopupPageApplyTakesTheControlsAndWritesOnlyItsKeys) {
    ASSERT_TRUE(start());
    open();
    // With no stored colour options, the background picker starts enabled.
    EXPECT_TRUE(isEnabled(popup_, IDC_FT_BACKGROUND_COLOUR));
    pickColour(popup_, IDC_FT_BACKGROUND_COLOUR, 0x00FF00);
    pickColour(popup_, IDC_FT_TEXT_COLOUR, 0x0000FF);
    // The permanent timeout is index 2, as stored in the expectation below.
    click(popup_, IDC_FT_TIMEOUT_PERMANENT);
    type(popup_, IDC_FT_DELAY, "42");
    // Popup_Notify 1 corresponds to NOTIFY_LOADED being checked.
    click(popup_, IDC_FT_NOTIFY_LOADED);
    choose(popup_, IDC_FT_LEFT_CLICK, 3);
    choose(popup_, IDC_FT_RIGHT_CLICK, 1);
    // Only the popup page applies, so g_written should hold only its keys.
    applyPage(popup_);

    EXPECT_EQ(g_written, keysOf(Page::Popup));
    expectStored(Page::Popup, {{"Background_Color", 0x00FF00},
                               {"Text_Color", 0x0000FF},
                               {"Timeout", 2},
                               {"Delay", 42},
                               {"Popup_Notify", 1},
                               {"Left_Click", 3},
                               {"Right_Click", 1}});
}

TEST_F(OptionsPages, CustomTimeIsStoredWhicheverTimeoutIsChosen) {
    ASSERT_TRUE(start());
    open();
    // The popup timeout, index 0, is the one selected when nothing is stored.
    ASSERT_TRUE(isChecked(popup_, IDC_FT_TIMEOUT_POPUP));
    const struct {
        const char* typed;
        std::uint32_t stored;
    } cases[] = {{"9", 9}, {"", 0}, {"x", 0}};
    for (const auto& c : cases) {
        type(popup_, IDC_FT_DELAY, c.typed);
        dialog().apply();
        EXPECT_EQ(stored("Delay"), c.stored) << "typed \"" << c.typed << "\"";
        EXPECT_EQ(stored("Timeout"), 0u);
    }
}

TEST_F(OptionsPages, TheTwoColourBoxesExcludeEachOther) {
    ASSERT_TRUE(start());
    open();
    // Checking "default colours" unchecks and disables the Windows box, and disables both pickers.
    click(popup_, IDC_FT_DEFAULT_COLOURS);  // on
    EXPECT_TRUE(isChecked(popup_, IDC_FT_DEFAULT_COLOURS));
    EXPECT_FALSE(isChecked(popup_, IDC_FT_WINDOWS_COLOURS));
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_WINDOWS_COLOURS));
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_BACKGROUND_COLOUR));
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_TEXT_COLOUR));

    click(popup_, IDC_FT_DEFAULT_COLOURS);  // off again: the pickers come back, the other box stays off
    EXPECT_FALSE(isChecked(popup_, IDC_FT_DEFAULT_COLOURS));
    EXPECT_TRUE(isEnabled(popup_, IDC_FT_BACKGROUND_COLOUR));
    EXPECT_TRUE(isEnabled(popup_, IDC_FT_TEXT_COLOUR));
    // Unchecking re-enables the pickers, but the Windows box stays disabled until something else
    // changes it.
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_WINDOWS_COLOURS));
    dialog().apply();
    // Apply stores both colour options as off.
    EXPECT_EQ(stored("Default_Colors"), 0u);
    EXPECT_EQ(stored("Windows_Colors"), 0u);
}

TEST_F(OptionsPages, WithBothColourOptionsStoredDefaultColoursWin) {
    db().setByte(0, kModule, "Default_Colors", 1);
    // Both options stored on; the page opens with "default colours" checked and the Windows box
    // disabled.
    db().setByte(0, kModule, "Windows_Colors", 1);
    ASSERT_TRUE(start());
    open();
    EXPECT_TRUE(isChecked(popup_, IDC_FT_DEFAULT_COLOURS));
    EXPECT_TRUE(isEnabled(popup_, IDC_FT_DEFAULT_COLOURS));
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_WINDOWS_COLOURS));
    EXPECT_FALSE(isEnabled(popup_, IDC_FT_BACKGROUND_COLOUR));
    choose(popup_, IDC_FT_LEFT_CLICK, 0);  // any command settles the pair
    EXPECT_FALSE(isChecked(popup_, IDC_FT_WINDOWS_COLOURS));
    dialog().apply();
    // The winning option is stored and the other is written as 0.
    EXPECT_EQ(stored("Default_Colors"), 1u);
    EXPECT_EQ(stored("Windows_Colors"), 0u);
}

TEST_F(OptionsPages, AClickActionOutsideTheListIsStoredAsNoAction) {
    // 7 is past the four list items.
    db().setByte(0, kModule, "Left_Click", 7);
    ASSERT_TRUE(start());
    open();
    // With no matching item the list has no selection.
    EXPECT_EQ(SendDlgItemMessageA(popup_, IDC_FT_LEFT_CLICK, CB_GETCURSEL, 0, 0), CB_ERR);
    dialog().apply();
    // An apply with no selection stores 255; the untouched right-click action keeps its default,
    // 0.
    EXPECT_EQ(stored("Left_Click"), 255u);
    EXPECT_EQ(stored("Right_Click"), 0u);
}

// A host's own window as the pages' parent, counting the page-changed
// messages, to see what the pages send while they are filled.
int g_changed = 0;
// Counts each message of that number reaching the parent, and hands every message on to
// DefWindowProcA.
LRESULT CALLBACK countingParent(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == 0x0468) ++g_changed;
    return DefWindowProcA(w, message, wp, lp);
}

TEST_F(OptionsPages, FillingAPageAtOpeningMarksItChanged) {
    ASSERT_TRUE(start());
    // Let the host collect the pages, then make each page under a parent of our own.
    ASSERT_TRUE(dialog().open());
    const auto pages = dialog().pages();
    dialog().close();
    WNDCLASSA cls{};
    cls.lpfnWndProc = countingParent;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "FacetrovePagesTestParent";
    // The return value is not checked; if the class is already registered, CreateWindowExA still
    // finds it by name.
    RegisterClassA(&cls);
    HWND parent = CreateWindowExA(0, cls.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr, nullptr,
                                  cls.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
    for (const auto& p : pages) {
        SCOPED_TRACE(*p.group);
        g_changed = 0;
        // Each page is built from its record's module, template and procedure alone, under the
        // counting parent.
        HWND page = CreateDialogParamA(reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(p.instance)),
                                       MAKEINTRESOURCEA(p.templateId), parent,
                                       reinterpret_cast<DLGPROC>(static_cast<std::uintptr_t>(p.procedure)), 0);
        ASSERT_NE(page, nullptr);
        // Filling the fields at creation must send at least one such message to the parent.
        EXPECT_GT(g_changed, 0) << "the fields' change notifications reach the parent";
        DestroyWindow(page);
    }
    DestroyWindow(parent);
}

}  // namespace
