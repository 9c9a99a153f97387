// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Scenario steps that drive the options dialog as a user's clicks would.
#include <windows.h>

#include <string>

#include "sandbox/host.h"
#include "sandbox/options_dialog.h"
#include "sandbox/scenario.h"

namespace sandbox {
namespace {

// "Group/Title" names a page of the open options dialog.
HWND pageOf(const Step& s) {
    OptionsDialog& d = OptionsDialog::get();
    if (!d.isOpen()) throw StepError("the options dialog is not open (use options-open)");
    const std::string& name = arg(s, 0, "page (Group/Title)");
    const auto slash = name.find('/');
    const int i = slash == std::string::npos ? -1 : d.find(name.substr(0, slash), name.substr(slash + 1));
    if (i < 0 || !d.page(static_cast<std::size_t>(i))) throw StepError("no options page " + name);
    d.select(static_cast<std::size_t>(i));
    return static_cast<HWND>(d.page(static_cast<std::size_t>(i)));
}

HWND controlOf(HWND page, const Step& s) {
    const int id = static_cast<int>(number(arg(s, 1, "control number"), "control number"));
    HWND c = GetDlgItem(page, id);
    if (!c) throw StepError("the page has no control " + std::to_string(id));
    return c;
}

void command(HWND page, HWND control, int code) {
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

}  // namespace

void registerWindowSteps() {
    addStep("options-open", "options-open             open the client's options dialog with every plug-in page",
            [](const Step&, ScenarioContext& ctx) {
                if (!OptionsDialog::get().open()) throw StepError("no options page could be created");
                for (const auto& p : OptionsDialog::get().pages())
                    ctx.say("  page " + (p.group ? *p.group : "") + "/" + (p.title ? *p.title : ""));
            });
    addStep("options-apply", "options-apply            press Apply (every page gets PSN_APPLY)",
            [](const Step&, ScenarioContext&) { OptionsDialog::get().apply(); });
    addStep("options-close", "options-close            close the options dialog without applying",
            [](const Step&, ScenarioContext&) { OptionsDialog::get().close(); });
    addStep("options-check", "options-check PAGE CONTROL on|off   click a check box or radio button into that state",
            [](const Step& s, ScenarioContext& ctx) {
                HWND page = pageOf(s);
                HWND c = controlOf(page, s);
                const bool on = arg(s, 2, "on or off") == "on";
                const bool change = (SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED) != on;
                if (change) {
                    SendMessageA(c, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
                    command(page, c, BN_CLICKED);
                }
                char text[256] = "";
                GetWindowTextA(c, text, sizeof text);
                ctx.say("  \"" + std::string(text) + "\" (control " + s.args[1] + " of " + s.args[0] + "): " +
                        (on ? "ticked" : "cleared") + (change ? "" : ", as it was"));
            });
    addStep("options-click", "options-click PAGE CONTROL          press a button",
            [](const Step& s, ScenarioContext&) {
                HWND page = pageOf(s);
                command(page, controlOf(page, s), BN_CLICKED);
            });
    addStep("options-text", "options-text PAGE CONTROL TEXT     type a text into an edit field",
            [](const Step& s, ScenarioContext&) {
                HWND page = pageOf(s);
                HWND c = controlOf(page, s);
                SetWindowTextA(c, arg(s, 2, "text").c_str());
                command(page, c, EN_CHANGE);
            });
    addStep("options-select", "options-select PAGE CONTROL INDEX  choose an item of a drop-down list",
            [](const Step& s, ScenarioContext&) {
                HWND page = pageOf(s);
                HWND c = controlOf(page, s);
                SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(number(arg(s, 2, "index"), "index")), 0);
                command(page, c, CBN_SELCHANGE);
            });
    addStep("options-colour", "options-colour PAGE CONTROL 0xBBGGRR  pick a colour in a colour picker",
            [](const Step& s, ScenarioContext&) {
                HWND page = pageOf(s);
                HWND c = controlOf(page, s);
                SendMessageA(c, kColourPickerSet, 0, static_cast<LPARAM>(number(arg(s, 2, "colour"), "colour")));
                command(page, c, 0);
            });
}

}  // namespace sandbox
