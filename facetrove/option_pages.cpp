// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The two options pages that the plug-in adds to the host's options dialog:
// the general page (template 110, group "Plugins") and the popup page
// (template 101, group "PopUps"). Each shows PluginOptions when it opens and
// copies its controls back and saves its group of keys when the dialog is
// applied; nothing else is kept.
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "facetrove/entry_guard.h"
#include "facetrove/host_calls.h"
#include "facetrove/image_libraries.h"
#include "facetrove/option_pages.h"
#include "facetrove/plugin_state.h"
#include "facetrove/resource.h"
#include "host/host_names.h"
#include "host/host_records.h"

namespace facetrove {
namespace {

constexpr UINT kPageChanged = 0x0468;        // PSM_CHANGED, to the options dialog
constexpr UINT kPageApply = static_cast<UINT>(-202);  // PSN_APPLY
constexpr UINT kColourPickerSet = 0x1000;
constexpr UINT kColourPickerGet = 0x1001;
constexpr UINT kBrowseFlags = 0x41;  // BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE
constexpr int kQualityMin = 25, kQualityMax = 100;

// The four click actions, in the order of their values.
constexpr const char* kClickActions[] = {"Close Popup", "View Avatars History", "Open Message Windows",
                                         "Show User Details"};

void pageChanged(HWND page) { SendMessageA(GetParent(page), kPageChanged, 0, 0); }

// The button messages themselves: CheckDlgButton and IsDlgButtonChecked
// send the same, and their documentation names no system before Vista.
bool checked(HWND page, int control) { return SendDlgItemMessageA(page, control, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void check(HWND page, int control, bool on) {
    SendDlgItemMessageA(page, control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void enable(HWND page, int control, bool on) { EnableWindow(GetDlgItem(page, control), on ? TRUE : FALSE); }

// The JPEG quality field as a signed number, 0 when it holds none. Only what
// matters for the clamp is kept exact: a number too large for any integer is
// still above 100, not "not a number".
long qualityField(HWND page) {
    char text[64] = "";
    GetDlgItemTextA(page, IDC_FT_QUALITY, text, sizeof text);
    char* end = text;
    const long long value = std::strtoll(text, &end, 10);  // out of range: saturated, sign kept
    while (*end == ' ') ++end;
    if (end == text || *end) return 0;
    if (value > kQualityMax) return kQualityMax + 1;
    if (value < kQualityMin) return kQualityMin - 1;
    return static_cast<long>(value);
}

// --- General page ---------------------------------------------------------

// The output format and quality controls, usable only with the image library.
constexpr int kFormatControls[] = {IDC_FT_FORMAT_GROUP, IDC_FT_FORMAT_BMP, IDC_FT_FORMAT_PNG, IDC_FT_FORMAT_GIF,
                                   IDC_FT_FORMAT_JPEG,  IDC_FT_QUALITY_LABEL, IDC_FT_QUALITY};

struct FlagBinding {
    int control;
    std::int32_t PluginOptions::*field;
};
constexpr FlagBinding kGeneralFlags[] = {
    {IDC_FT_AUTOLOAD, &PluginOptions::Autoload},        {IDC_FT_POPUP_ENABLE, &PluginOptions::Popup_Enable},
    {IDC_FT_VISIBLES_ONLY, &PluginOptions::Visibles_Only}, {IDC_FT_AVATARS_HISTORY, &PluginOptions::Avatars_History},
    {IDC_FT_REMOVE, &PluginOptions::Remove},            {IDC_FT_DUPLICATED, &PluginOptions::Duplicated},
};

void initGeneralPage(HWND page) {
    translateDialog(page);
    const PluginOptions o = optionsSnapshot();
    for (const FlagBinding& b : kGeneralFlags) check(page, b.control, o.*b.field != 0);
    SetDlgItemTextA(page, IDC_FT_FOLDER, o.History_Folder);
    if (o.Compression <= 3) check(page, IDC_FT_FORMAT_BMP + o.Compression, true);
    SetDlgItemInt(page, IDC_FT_QUALITY, o.Quality, FALSE);
    const bool library = imageLibraryPresent();
    for (int control : kFormatControls) enable(page, control, library);
}

// The "..." button: the folder browser; the chosen folder gets the
// "Avatars History" subfolder name appended.
void browseForFolder(HWND page) {
    char displayName[MAX_PATH] = "";
    BROWSEINFOA browse{};
    browse.hwndOwner = page;
    browse.pidlRoot = nullptr;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = translate("Select the folder where you want to save /Avatars History/ subfolder :");
    browse.ulFlags = kBrowseFlags;
    browse.lpfn = nullptr;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&browse);
    if (!item) return;
    char folder[sizeof PluginOptions::History_Folder] = "";
    const bool hasPath = SHGetPathFromIDListA(item, folder) != FALSE;
    CoTaskMemFree(item);
    // A folder whose path leaves no room for the subfolder name is not taken:
    // a cut path would name another folder.
    if (hasPath && appendHistoryFolderName(folder, sizeof folder)) SetDlgItemTextA(page, IDC_FT_FOLDER, folder);
}

void applyGeneralPage(HWND page) {
    PluginOptions o = optionsSnapshot();
    for (const FlagBinding& b : kGeneralFlags) o.*b.field = checked(page, b.control) ? 1 : 0;
    GetDlgItemTextA(page, IDC_FT_FOLDER, o.History_Folder, sizeof o.History_Folder);
    for (int format = 0; format <= 3; ++format)
        if (checked(page, IDC_FT_FORMAT_BMP + format)) o.Compression = static_cast<std::uint8_t>(format);
    long quality = qualityField(page);
    if (quality < kQualityMin || quality > kQualityMax) {
        quality = quality < kQualityMin ? kQualityMin : kQualityMax;
        SetDlgItemInt(page, IDC_FT_QUALITY, static_cast<UINT>(quality), FALSE);
    }
    o.Quality = static_cast<std::uint8_t>(quality);
    // Every operation that starts from now on sees the whole change at once.
    setOptions(o);
    saveGeneralOptions(o);
}

// Both pages answer the same three messages: fill the controls when the page
// opens, react to a control, and save when the dialog is applied.
struct PageHandlers {
    void (*init)(HWND page);
    void (*command)(HWND page, WPARAM wParam);
    void (*apply)(HWND page);
};

INT_PTR pageProcedure(const PageHandlers& handlers, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
        switch (message) {
        case WM_INITDIALOG:
            handlers.init(page);
            return TRUE;
        case WM_COMMAND:
            handlers.command(page, wParam);
            return FALSE;
        case WM_NOTIFY:
            if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == kPageApply) handlers.apply(page);
            return FALSE;
        }
        return FALSE;
    });
}

void generalPageCommand(HWND page, WPARAM wParam) {
    if (LOWORD(wParam) == IDC_FT_BROWSE) browseForFolder(page);
    pageChanged(page);
}

INT_PTR CALLBACK generalPageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    static constexpr PageHandlers handlers{initGeneralPage, generalPageCommand, applyGeneralPage};
    return pageProcedure(handlers, page, message, wParam, lParam);
}

// --- Popup page -----------------------------------------------------------

void fillClickList(HWND page, int control, std::uint8_t selected) {
    for (const char* action : kClickActions)
        SendDlgItemMessageA(page, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(translate(action)));
    // An action outside the list leaves it without a selection.
    SendDlgItemMessageA(page, control, CB_SETCURSEL, selected, 0);
}

void initPopupPage(HWND page) {
    translateDialog(page);
    const PluginOptions o = optionsSnapshot();
    fillClickList(page, IDC_FT_LEFT_CLICK, o.Left_Click);
    fillClickList(page, IDC_FT_RIGHT_CLICK, o.Right_Click);
    SendDlgItemMessageA(page, IDC_FT_BACKGROUND_COLOUR, kColourPickerSet, 0, static_cast<LPARAM>(o.Background_Color));
    SendDlgItemMessageA(page, IDC_FT_TEXT_COLOUR, kColourPickerSet, 0, static_cast<LPARAM>(o.Text_Color));
    check(page, IDC_FT_DEFAULT_COLOURS, o.Default_Colors != 0);
    check(page, IDC_FT_WINDOWS_COLOURS, o.Windows_Colors != 0);
    if (o.Timeout == 0) check(page, IDC_FT_TIMEOUT_POPUP, true);
    if (o.Timeout == 1) check(page, IDC_FT_TIMEOUT_CUSTOM, true);
    SetDlgItemInt(page, IDC_FT_DELAY, static_cast<UINT>(o.Delay), FALSE);
    if (o.Timeout == 2) check(page, IDC_FT_TIMEOUT_PERMANENT, true);
    if (o.Popup_Notify == 0) check(page, IDC_FT_NOTIFY_EARLY, true);
    if (o.Popup_Notify == 1) check(page, IDC_FT_NOTIFY_LOADED, true);
    const bool ownColours = o.Default_Colors == 0 && o.Windows_Colors == 0;
    enable(page, IDC_FT_BACKGROUND_COLOUR, ownColours);
    enable(page, IDC_FT_TEXT_COLOUR, ownColours);
    if (checked(page, IDC_FT_DEFAULT_COLOURS))
        enable(page, IDC_FT_WINDOWS_COLOURS, false);
    else if (checked(page, IDC_FT_WINDOWS_COLOURS))
        enable(page, IDC_FT_DEFAULT_COLOURS, false);
}

// Any command: the pickers follow the two colour boxes, which exclude each
// other ("Use default colors" wins when both are checked).
void popupPageCommand(HWND page) {
    const bool defaultColours = checked(page, IDC_FT_DEFAULT_COLOURS);
    const bool windowsColours = checked(page, IDC_FT_WINDOWS_COLOURS);
    const bool ownColours = !defaultColours && !windowsColours;
    enable(page, IDC_FT_BACKGROUND_COLOUR, ownColours);
    enable(page, IDC_FT_TEXT_COLOUR, ownColours);
    if (defaultColours) {
        check(page, IDC_FT_WINDOWS_COLOURS, false);
        enable(page, IDC_FT_WINDOWS_COLOURS, false);
    } else if (windowsColours) {
        check(page, IDC_FT_DEFAULT_COLOURS, false);
        enable(page, IDC_FT_DEFAULT_COLOURS, false);
    }
    pageChanged(page);
}

void applyPopupPage(HWND page) {
    PluginOptions o = optionsSnapshot();
    o.Background_Color = static_cast<std::uint32_t>(SendDlgItemMessageA(page, IDC_FT_BACKGROUND_COLOUR, kColourPickerGet, 0, 0));
    o.Text_Color = static_cast<std::uint32_t>(SendDlgItemMessageA(page, IDC_FT_TEXT_COLOUR, kColourPickerGet, 0, 0));
    o.Default_Colors = checked(page, IDC_FT_DEFAULT_COLOURS) ? 1 : 0;
    o.Windows_Colors = checked(page, IDC_FT_WINDOWS_COLOURS) ? 1 : 0;
    if (checked(page, IDC_FT_TIMEOUT_POPUP)) o.Timeout = 0;
    if (checked(page, IDC_FT_TIMEOUT_CUSTOM)) o.Timeout = 1;
    if (checked(page, IDC_FT_TIMEOUT_PERMANENT)) o.Timeout = 2;
    o.Delay = static_cast<std::int32_t>(GetDlgItemInt(page, IDC_FT_DELAY, nullptr, TRUE));
    if (checked(page, IDC_FT_NOTIFY_EARLY)) o.Popup_Notify = 0;
    if (checked(page, IDC_FT_NOTIFY_LOADED)) o.Popup_Notify = 1;
    // No selection (CB_ERR) keeps its low byte, 255: no action.
    o.Left_Click = static_cast<std::uint8_t>(SendDlgItemMessageA(page, IDC_FT_LEFT_CLICK, CB_GETCURSEL, 0, 0));
    o.Right_Click = static_cast<std::uint8_t>(SendDlgItemMessageA(page, IDC_FT_RIGHT_CLICK, CB_GETCURSEL, 0, 0));
    setOptions(o);
    savePopupOptions(o);
}

INT_PTR CALLBACK popupPageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    static constexpr PageHandlers handlers{initPopupPage, [](HWND p, WPARAM) { popupPageCommand(p); }, applyPopupPage};
    return pageProcedure(handlers, page, message, wParam, lParam);
}

}  // namespace

void translateDialog(HWND dialog) {
    host::DialogTranslation record{};
    record.size = sizeof record;
    record.flags = 0;
    record.window = dialog;
    record.ignoreControls = nullptr;
    callService(host::names::kTranslateDialog, 0, &record);
}

namespace {

void addPages(host::WParam optionsDialog) {
    host::OptionPage page{};
    page.size = sizeof page;
    page.position = 0;
    page.title = "Facetrove";
    page.dialogProcedure = reinterpret_cast<void*>(generalPageProcedure);
    page.dialogTemplate = MAKEINTRESOURCEA(IDD_FT_GENERAL_OPTIONS);
    page.instance = moduleInstance();
    page.group = "Plugins";
    page.flags = host::kOptionPageBoldGroups;
    callService(host::names::kAddOptionPage, optionsDialog, &page);

    page.dialogProcedure = reinterpret_cast<void*>(popupPageProcedure);
    page.dialogTemplate = MAKEINTRESOURCEA(IDD_FT_POPUP_OPTIONS);
    page.group = "PopUps";
    callService(host::names::kAddOptionPage, optionsDialog, &page);
}

}  // namespace

host::Result HOST_CDECL addOptionPages(host::WParam optionsDialog, host::LParam) {
    return handlerBody([&] { addPages(optionsDialog); });
}

}  // namespace facetrove
