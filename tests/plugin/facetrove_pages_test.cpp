// The avatar plug-in's two options pages inside the sandbox's options
// dialog: the page records, what each page shows at opening, what it takes
// and writes on apply, the folder browser, the JPEG quality clamp, the two
// colour boxes and the controls that need the image library. Driven by the
// messages that clicks and typing produce.
#include <windows.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "facetrove_windows.h"
#include "host/host_records.h"
#include "sandbox/langpack.h"
#include "sandbox/options_dialog.h"

using namespace facetrove_windows;
using testing_support::binFolder;
namespace names = host::names;

namespace {

constexpr char kModule[] = "Facetrove";

// Every global key of the module written while a test runs, in order.
std::vector<std::string> g_written;

host::Result HOST_CDECL recordWrite(host::WParam contact, host::LParam l) {
    const auto* w = reinterpret_cast<const host::SettingWrite*>(l);
    if (contact == 0 && w && w->module && std::strcmp(w->module, kModule) == 0) g_written.push_back(w->name);
    return 0;
}

const std::vector<std::string> kGeneralKeys = {"Autoload", "Popup_Enable", "Visibles_Only", "Avatars_History", "Remove",
                                               "Duplicated", "History_Folder", "Compression", "Quality"};
const std::vector<std::string> kPopupKeys = {"Background_Color", "Text_Color", "Default_Colors",
                                             "Windows_Colors",   "Timeout",    "Delay",
                                             "Popup_Notify",     "Left_Click", "Right_Click"};

class OptionsPages : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_written.clear();
    }

    sandbox::OptionsDialog& dialog() { return sandbox::OptionsDialog::get(); }

    // Loads a copy of the plug-in with the named libraries beside it; false
    // when a library has not been built.
    bool start(const std::vector<std::string>& libraries = {}) {
        const std::string path = pluginCopy(folder_.path(), libraries);
        if (path.empty()) return false;
        std::string error;
        plugin_ = host().load(path, &error);
        EXPECT_NE(plugin_, nullptr) << error;
        return plugin_ != nullptr;
    }

    void open() {
        ASSERT_TRUE(dialog().open());
        general_ = pageOf("Plugins");
        popup_ = pageOf("PopUps");
        ASSERT_NE(general_, nullptr);
        ASSERT_NE(popup_, nullptr);
        host().hook(names::kEventSettingChanged, recordWrite);
    }

    HWND pageOf(const std::string& group) {
        const int i = dialog().find(group, "Facetrove");
        return i < 0 ? nullptr : static_cast<HWND>(dialog().page(static_cast<std::size_t>(i)));
    }

    std::optional<std::uint32_t> stored(const std::string& key) { return db().number(0, kModule, key); }

    static bool isChecked(HWND page, int control) { return IsDlgButtonChecked(page, control) == BST_CHECKED; }
    static bool isEnabled(HWND page, int control) { return IsWindowEnabled(GetDlgItem(page, control)) != FALSE; }

    // Typing into an edit field: the text changes and the field tells its page.
    static void type(HWND page, int control, const std::string& text) { SetDlgItemTextA(page, control, text.c_str()); }

    // The options dialog's apply notification to one page only.
    void applyPage(HWND page) {
        NMHDR header{};
        header.hwndFrom = static_cast<HWND>(dialog().window());
        header.code = static_cast<UINT>(-202);  // PSN_APPLY
        SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }

    // Choosing a list item with the mouse.
    static void choose(HWND page, int control, int index) {
        HWND list = GetDlgItem(page, control);
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(control, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }

    // Picking a colour in the host's picker, which then tells its page.
    static void pickColour(HWND page, int control, std::uint32_t colour) {
        HWND picker = GetDlgItem(page, control);
        SendMessageA(picker, sandbox::kColourPickerSet, 0, static_cast<LPARAM>(colour));
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(control, 0), reinterpret_cast<LPARAM>(picker));
    }

    TempFolder folder_;
    sandbox::Plugin* plugin_ = nullptr;
    HWND general_ = nullptr, popup_ = nullptr;
};

TEST_F(OptionsPages, BothPagesAreAddedWithTheirRecordsAtEveryOpening) {
    ASSERT_TRUE(start());
    open();
    const auto pages = dialog().pages();
    ASSERT_EQ(pages.size(), 2u);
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
    EXPECT_NE(pages[0].procedure, pages[1].procedure);

    dialog().close();
    open();
    EXPECT_EQ(dialog().pages().size(), 4u);
}

TEST_F(OptionsPages, GeneralPageShowsTheStoredOptions) {
    const struct {
        const char* key;
        std::uint8_t value;
        int control;
    } flags[] = {{"Autoload", 0, 1015}, {"Popup_Enable", 1, 1000}, {"Visibles_Only", 0, 1013},
                 {"Avatars_History", 1, 1016}, {"Remove", 1, 1053}, {"Duplicated", 0, 1054}};
    for (const auto& f : flags) db().setByte(0, kModule, f.key, f.value);
    db().setText(0, kModule, "History_Folder", "D:\\Chat\\Avatars History\\");
    db().setByte(0, kModule, "Compression", 2);
    db().setByte(0, kModule, "Quality", 90);
    ASSERT_TRUE(start());
    open();

    for (const auto& f : flags) EXPECT_EQ(isChecked(general_, f.control), f.value != 0) << f.key;
    EXPECT_EQ(itemText(general_, 1040), "D:\\Chat\\Avatars History\\");
    for (int control : {1043, 1044, 1045, 1046}) EXPECT_EQ(isChecked(general_, control), control == 1045) << control;
    EXPECT_EQ(itemText(general_, 1047), "90");

    // Without the image library only the format and quality controls are off.
    for (int control : {1051, 1043, 1044, 1045, 1046, 1052, 1047}) EXPECT_FALSE(isEnabled(general_, control)) << control;
    for (int control : {1008, 1000, 1013, 1015, 1016, 1042, 1040, 1041, 1053, 1054})
        EXPECT_TRUE(isEnabled(general_, control)) << control;
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(general_, 1040), GWL_STYLE) & ES_READONLY);
}

TEST_F(OptionsPages, GeneralPageApplyWritesItsKeysInOrderAndNoOthers) {
    db().setText(0, kModule, "History_Folder", "D:\\Chat\\Avatars History\\");
    ASSERT_TRUE(start());
    open();
    click(general_, 1015);  // Autoload off
    click(general_, 1053);  // Remove on
    click(general_, 1016);  // Avatars History off
    EXPECT_GT(dialog().changedCount(), 0);
    applyPage(general_);

    EXPECT_EQ(g_written, kGeneralKeys);
    EXPECT_EQ(stored("Autoload"), 0u);
    EXPECT_EQ(stored("Popup_Enable"), 1u);
    EXPECT_EQ(stored("Visibles_Only"), 1u);
    EXPECT_EQ(stored("Avatars_History"), 0u);
    EXPECT_EQ(stored("Remove"), 1u);
    EXPECT_EQ(stored("Duplicated"), 0u);
    EXPECT_EQ(db().text(0, kModule, "History_Folder"), std::optional<std::string>("D:\\Chat\\Avatars History\\"));
    EXPECT_EQ(stored("Compression"), 0u);
    EXPECT_EQ(stored("Quality"), 70u);
    const sandbox::Setting* quality = db().find(0, kModule, "Quality");
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->type, host::kTypeByte);

    // The applied options are the plug-in's from now on: a second opening shows them.
    dialog().close();
    open();
    EXPECT_FALSE(isChecked(general_, 1015));
    EXPECT_TRUE(isChecked(general_, 1053));
}

TEST_F(OptionsPages, WithoutTheImageLibraryTheStoredFormatIsWrittenBackUnchanged) {
    db().setByte(0, kModule, "Compression", 7);  // no button for it
    db().setByte(0, kModule, "Quality", 10);
    ASSERT_TRUE(start());
    open();
    for (int control : {1043, 1044, 1045, 1046}) EXPECT_FALSE(isChecked(general_, control)) << control;
    dialog().apply();
    EXPECT_EQ(stored("Compression"), 7u);
    EXPECT_EQ(stored("Quality"), 25u);
    EXPECT_EQ(itemText(general_, 1047), "25");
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
        type(general_, 1047, c.typed);
        dialog().apply();
        EXPECT_EQ(stored("Quality"), c.stored);
        EXPECT_EQ(itemText(general_, 1047), c.shown);
    }
}

TEST_F(OptionsPages, FolderBrowserAppendsTheSubfolderByTheDriveRootRule) {
    db().setText(0, kModule, "History_Folder", "C:\\Old\\Avatars History\\");
    sandbox::langPack().add("Select the folder where you want to save /Avatars History/ subfolder :",
                            "Choisissez le dossier");
    ASSERT_TRUE(start());
    open();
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
        sandbox::answers().folder.push_back(cases[i].answer);
        const int changedBefore = dialog().changedCount();
        click(general_, 1041);
        EXPECT_EQ(itemText(general_, 1040), cases[i].shown);
        // A cancelled browse marks the page changed as well.
        EXPECT_GT(dialog().changedCount(), changedBefore);
        ASSERT_EQ(records().folderBrowses.size(), i + 1);
        const auto& browse = records().folderBrowses.back();
        EXPECT_EQ(browse.owner, reinterpret_cast<std::uintptr_t>(general_));
        EXPECT_EQ(browse.root, 0u);
        EXPECT_EQ(browse.title, std::optional<std::string>("Choisissez le dossier"));
        EXPECT_EQ(browse.flags, 0x41u);
        EXPECT_EQ(browse.callback, 0u);
    }
    EXPECT_EQ(db().text(0, kModule, "History_Folder"), std::optional<std::string>("C:\\Old\\Avatars History\\"))
        << "nothing is stored before apply";
    dialog().apply();
    EXPECT_EQ(db().text(0, kModule, "History_Folder"),
              std::optional<std::string>("E:\\Pictures\\Faces\\Avatars History\\"));
}

TEST_F(OptionsPages, TheImageLibraryEnablesTheFormatControls) {
    if (!start({"Pictoforge.dll"})) GTEST_SKIP() << "Pictoforge.dll (the image library stand-in) is not in " << binFolder();
    open();
    for (int control : {1051, 1043, 1044, 1045, 1046, 1052, 1047}) EXPECT_TRUE(isEnabled(general_, control)) << control;
    EXPECT_TRUE(isChecked(general_, 1043));
    click(general_, 1046);
    EXPECT_TRUE(isChecked(general_, 1046));
    EXPECT_FALSE(isChecked(general_, 1043));
    type(general_, 1047, "85");
    dialog().apply();
    EXPECT_EQ(stored("Compression"), 3u);
    EXPECT_EQ(stored("Quality"), 85u);
}

TEST_F(OptionsPages, PopupPageShowsTheStoredOptions) {
    db().setDword(0, kModule, "Background_Color", 0x123456);
    db().setDword(0, kModule, "Text_Color", 0x654321);
    db().setByte(0, kModule, "Windows_Colors", 1);
    db().setByte(0, kModule, "Timeout", 1);
    db().setDword(0, kModule, "Delay", 12);
    db().setByte(0, kModule, "Popup_Notify", 1);
    db().setByte(0, kModule, "Left_Click", 2);
    db().setByte(0, kModule, "Right_Click", 3);
    sandbox::langPack().add("Close Popup", "Fermer");
    sandbox::langPack().add("Popup colors", "Couleurs");
    ASSERT_TRUE(start());
    open();

    EXPECT_EQ(SendDlgItemMessageA(popup_, 1001, sandbox::kColourPickerGet, 0, 0), 0x123456);
    EXPECT_EQ(SendDlgItemMessageA(popup_, 1002, sandbox::kColourPickerGet, 0, 0), 0x654321);
    EXPECT_FALSE(isChecked(popup_, 1003));
    EXPECT_TRUE(isChecked(popup_, 1014));
    EXPECT_FALSE(isEnabled(popup_, 1001));
    EXPECT_FALSE(isEnabled(popup_, 1002));
    EXPECT_FALSE(isEnabled(popup_, 1003)) << "\"Use Windows colors\" is checked";
    EXPECT_TRUE(isEnabled(popup_, 1014));
    for (int control : {1005, 1006, 1007}) EXPECT_EQ(isChecked(popup_, control), control == 1006) << control;
    EXPECT_EQ(itemText(popup_, 1004), "12");
    EXPECT_FALSE(isChecked(popup_, 1024));
    EXPECT_TRUE(isChecked(popup_, 1025));
    EXPECT_EQ(itemText(popup_, 1009), "Couleurs") << "the page is translated";

    const char* actions[] = {"Fermer", "View Avatars History", "Open Message Windows", "Show User Details"};
    for (int control : {1035, 1036}) {
        ASSERT_EQ(SendDlgItemMessageA(popup_, control, CB_GETCOUNT, 0, 0), 4);
        for (int i = 0; i < 4; ++i) {
            char item[64] = "";
            SendDlgItemMessageA(popup_, control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            EXPECT_STREQ(item, actions[i]) << control << " item " << i;
        }
    }
    EXPECT_EQ(SendDlgItemMessageA(popup_, 1035, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageA(popup_, 1036, CB_GETCURSEL, 0, 0), 3);
}

TEST_F(OptionsPages, PopupPageApplyTakesTheControlsAndWritesOnlyItsKeys) {
    ASSERT_TRUE(start());
    open();
    EXPECT_TRUE(isEnabled(popup_, 1001));
    pickColour(popup_, 1001, 0x00FF00);
    pickColour(popup_, 1002, 0x0000FF);
    click(popup_, 1007);  // Permanent
    type(popup_, 1004, "42");
    click(popup_, 1025);  // When avatar is loaded
    choose(popup_, 1035, 3);
    choose(popup_, 1036, 1);
    applyPage(popup_);

    EXPECT_EQ(g_written, kPopupKeys);
    EXPECT_EQ(stored("Background_Color"), 0x00FF00u);
    EXPECT_EQ(stored("Text_Color"), 0x0000FFu);
    EXPECT_EQ(stored("Default_Colors"), 0u);
    EXPECT_EQ(stored("Windows_Colors"), 0u);
    EXPECT_EQ(stored("Timeout"), 2u);
    EXPECT_EQ(stored("Delay"), 42u);
    EXPECT_EQ(stored("Popup_Notify"), 1u);
    EXPECT_EQ(stored("Left_Click"), 3u);
    EXPECT_EQ(stored("Right_Click"), 1u);
    EXPECT_EQ(db().find(0, kModule, "Delay")->type, host::kTypeDword);
    EXPECT_EQ(db().find(0, kModule, "Timeout")->type, host::kTypeByte);
}

TEST_F(OptionsPages, CustomTimeIsStoredWhicheverTimeoutIsChosen) {
    ASSERT_TRUE(start());
    open();
    ASSERT_TRUE(isChecked(popup_, 1005));  // From PopUp plugin
    const struct {
        const char* typed;
        std::uint32_t stored;
    } cases[] = {{"9", 9}, {"", 0}, {"x", 0}};
    for (const auto& c : cases) {
        type(popup_, 1004, c.typed);
        dialog().apply();
        EXPECT_EQ(stored("Delay"), c.stored) << "typed \"" << c.typed << "\"";
        EXPECT_EQ(stored("Timeout"), 0u);
    }
}

TEST_F(OptionsPages, TheTwoColourBoxesExcludeEachOther) {
    ASSERT_TRUE(start());
    open();
    click(popup_, 1003);  // Use default colors
    EXPECT_TRUE(isChecked(popup_, 1003));
    EXPECT_FALSE(isChecked(popup_, 1014));
    EXPECT_FALSE(isEnabled(popup_, 1014));
    EXPECT_FALSE(isEnabled(popup_, 1001));
    EXPECT_FALSE(isEnabled(popup_, 1002));

    click(popup_, 1003);  // off again: the pickers come back, the other box stays off
    EXPECT_FALSE(isChecked(popup_, 1003));
    EXPECT_TRUE(isEnabled(popup_, 1001));
    EXPECT_TRUE(isEnabled(popup_, 1002));
    EXPECT_FALSE(isEnabled(popup_, 1014));
    dialog().apply();
    EXPECT_EQ(stored("Default_Colors"), 0u);
    EXPECT_EQ(stored("Windows_Colors"), 0u);
}

TEST_F(OptionsPages, WithBothColourOptionsStoredDefaultColoursWin) {
    db().setByte(0, kModule, "Default_Colors", 1);
    db().setByte(0, kModule, "Windows_Colors", 1);
    ASSERT_TRUE(start());
    open();
    EXPECT_TRUE(isChecked(popup_, 1003));
    EXPECT_TRUE(isEnabled(popup_, 1003));
    EXPECT_FALSE(isEnabled(popup_, 1014));
    EXPECT_FALSE(isEnabled(popup_, 1001));
    choose(popup_, 1035, 0);  // any command settles the pair
    EXPECT_FALSE(isChecked(popup_, 1014));
    dialog().apply();
    EXPECT_EQ(stored("Default_Colors"), 1u);
    EXPECT_EQ(stored("Windows_Colors"), 0u);
}

TEST_F(OptionsPages, AClickActionOutsideTheListIsStoredAsNoAction) {
    db().setByte(0, kModule, "Left_Click", 7);
    ASSERT_TRUE(start());
    open();
    EXPECT_EQ(SendDlgItemMessageA(popup_, 1035, CB_GETCURSEL, 0, 0), CB_ERR);
    dialog().apply();
    EXPECT_EQ(stored("Left_Click"), 255u);
    EXPECT_EQ(stored("Right_Click"), 0u);
}

// A host's own window as the pages' parent, counting the page-changed
// messages, to see what the pages send while they are filled.
int g_changed = 0;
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
    RegisterClassA(&cls);
    HWND parent = CreateWindowExA(0, cls.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr, nullptr,
                                  cls.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
    for (const auto& p : pages) {
        SCOPED_TRACE(*p.group);
        g_changed = 0;
        HWND page = CreateDialogParamA(reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(p.instance)),
                                       MAKEINTRESOURCEA(p.templateId), parent,
                                       reinterpret_cast<DLGPROC>(static_cast<std::uintptr_t>(p.procedure)), 0);
        ASSERT_NE(page, nullptr);
        EXPECT_GT(g_changed, 0) << "the fields' change notifications reach the parent";
        DestroyWindow(page);
    }
    DestroyWindow(parent);
}

}  // namespace
