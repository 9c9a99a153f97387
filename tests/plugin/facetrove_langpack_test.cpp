// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The language-pack template that ships in Docs/ (docs/langpack_Facetrove.txt)
// against the plug-in itself: the plug-in is driven through every place that
// translates a text (menu, popups, both options pages, the folder browser,
// the viewer and both error boxes) and every text it looks up, and every
// caption that the dialogs hand to the dialog translation, must be in the
// template. The template carries nothing else, and the sandbox's language
// pack reader takes it.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "facetrove_support.h"
#include "facetrove_windows.h"
#include "langpack_template.h"
#include "sandbox/intercept.h"
#include "sandbox/langpack.h"
#include "sandbox/options_dialog.h"

using namespace testing_support;
using facetrove_windows::TempFolder;
namespace names = host::names;

namespace {

std::string templatePath() { return LANGPACK_TEMPLATE; }

// The captions that "LangPack/TranslateDialog" looks up in a dialog: its
// own text and every child's but those of edit fields and lists, which hold
// data.
BOOL CALLBACK addCaption(HWND w, LPARAM l) {
    char cls[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    for (const char* data : {"Edit", "ListBox", "ComboBox"})
        if (lstrcmpiA(cls, data) == 0) return TRUE;
    const std::string text = facetrove_windows::windowText(w);
    if (!text.empty()) reinterpret_cast<std::set<std::string>*>(l)->insert(text);
    return TRUE;
}

std::set<std::string> captions(HWND dialog) {
    std::set<std::string> out;
    const std::string own = facetrove_windows::windowText(dialog);
    if (!own.empty()) out.insert(own);
    EnumChildWindows(dialog, addCaption, reinterpret_cast<LPARAM>(&out));
    return out;
}

TEST(LangpackTemplate, HasTheClientsFormat) {
    expectTheClientsFormat(readLangpackTemplate(templatePath()));
}

class LangpackCoverage : public FacetroveTest {
protected:
    std::string history() const { return temp_.path() + "History\\"; }
    std::string picture(const std::string& name, const std::string& bytes) {
        facetrove_windows::makeFolders(temp_.path() + "in\\");
        facetrove_windows::writeFile(temp_.path() + "in\\" + name, bytes);
        return temp_.path() + "in\\" + name;
    }
    TempFolder temp_;
};

TEST_F(LangpackCoverage, EveryTextThePluginTranslatesIsInTheTemplate) {
    const LangpackTemplate t = readLangpackTemplate(templatePath());
    ASSERT_FALSE(t.texts.empty()) << ::testing::PrintToString(t.problems);
    const std::set<std::string> listed(t.texts.begin(), t.texts.end());

    // Popups on arrival, so that an arrival and a removal both announce.
    db().setText(0, kModule, "History_Folder", history());
    db().setByte(0, kModule, "Avatars_History", 1);
    db().setByte(0, kModule, "Popup_Notify", 1);
    const host::Contact bob = addContact("ICQ", 321);
    const host::Contact ann = addContact("ICQ", 322);
    protocols().find("ICQ")->avatar = {host::kAvatarNone, ""};
    protocols().displayNames[bob] = "Bob";
    // Loaded with the contact-menu item.
    sandbox::Plugin* plugin = facetrove_windows::startCopy(temp_.path() + "plugin\\");
    ASSERT_NE(plugin, nullptr);

    // "Avatar changed" and a stored picture; then, with every write failing
    // as on a full disk, the disk error box.
    protocols().ackAvatar("ICQ", bob, host::kAckSuccess, picture("bob.bmp", facetrove_windows::bmpBytes(2, 2, 0)));
    facetrove_windows::makeWritesFail(plugin->module(), true);
    protocols().ackAvatar("ICQ", ann, host::kAckSuccess, picture("ann.bmp", facetrove_windows::bmpBytes(2, 2, 0)));
    facetrove_windows::makeWritesFail(plugin->module(), false);
    // "Avatar removed": the protocol now has none.
    protocols().ackAvatar("ICQ", bob, host::kAckAvatarChanged, std::nullopt);
    ASSERT_EQ(popupTexts(), (std::vector<std::string>{"Avatar changed", "Avatar changed", "Avatar removed"}));

    // Both options pages and the folder browser.
    sandbox::OptionsDialog& options = sandbox::OptionsDialog::get();
    ASSERT_TRUE(options.open());
    const int general = options.find("Plugins", "Facetrove"), popup = options.find("PopUps", "Facetrove");
    ASSERT_GE(general, 0);
    ASSERT_GE(popup, 0);
    HWND generalPage = static_cast<HWND>(options.page(static_cast<std::size_t>(general)));
    HWND popupPage = static_cast<HWND>(options.page(static_cast<std::size_t>(popup)));
    sandbox::answers().folder.push_back(std::nullopt);
    facetrove_windows::click(generalPage, IDC_FT_BROWSE);
    ASSERT_THAT(records().folderBrowses, SizeIs(1));

    // The viewer, and a picture that another program holds open.
    ASSERT_EQ(host().call(names::kFacetroveContactMenuItem, bob, 0), 0);
    const auto viewers = facetrove_windows::windowsTitled("Avatars History: Bob");
    ASSERT_THAT(viewers, SizeIs(1));
    HWND viewer = viewers[0];
    ASSERT_EQ(SendDlgItemMessageA(viewer, IDC_FT_VIEWER_LIST, LB_GETCOUNT, 0, 0), 1);
    char line[MAX_PATH] = "";
    SendDlgItemMessageA(viewer, IDC_FT_VIEWER_LIST, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
    const std::string stored = history() + "ICQ\\321\\" + line + ".bmp";
    HANDLE held = CreateFileA(stored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << stored;
    SendDlgItemMessageA(viewer, IDC_FT_VIEWER_LIST, LB_SETCURSEL, 0, 0);
    facetrove_windows::click(viewer, IDC_FT_VIEWER_DELETE);
    CloseHandle(held);
    EXPECT_THAT(boxTexts(),
                ElementsAre("Disk error: file can't be written (check your disk space)", "The file can't be removed"));

    // Every text looked up at run time.
    std::set<std::string> used(records().translations.begin(), records().translations.end());
    for (const auto& text : used) EXPECT_TRUE(listed.count(text)) << "translated but not in the template: " << text;
    // Every caption of the three dialogs.
    std::set<std::string> shown;
    for (HWND dialog : {generalPage, popupPage}) {
        const auto c = captions(dialog);
        shown.insert(c.begin(), c.end());
    }
    for (const auto& c : captions(viewer))
        if (c.rfind("Avatars History: ", 0) != 0) shown.insert(c);  // the title was translated at run time
    for (const auto& text : shown) EXPECT_TRUE(listed.count(text)) << "dialog caption not in the template: " << text;

    // And the template lists nothing that the plug-in no longer shows.
    for (const auto& text : t.texts)
        EXPECT_TRUE(used.count(text) || shown.count(text)) << "in the template but never shown: " << text;
}

}  // namespace
