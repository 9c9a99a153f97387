// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Scenario steps of the interleaving explorer (explorer/): the parts of a
// real client that scripted tests rarely play at once (protocol threads that
// deliver while the interface thread is busy or applies options, a popup
// service that fades popups out, an image library or a host call that a
// thread is caught in, a client that stops the plug-ins before its
// protocols are done), steps that a generated program may take whatever
// state the client is in (a click on a popup that has closed meanwhile does
// nothing), and the check of what must hold after any program.
//
// Every step here is an ordinary scenario step: a program that the explorer
// shrinks to a few lines is printed as a scenario that the sandbox plays
// again, check included.
#include <windows.h>

#include <algorithm>
#include <set>
#include <vector>

#include "facetrove/resource.h"
#include "host/host_names.h"
#include "icq_fixture.h"
#include "sandbox/explore_check.h"
#include "sandbox/explore_state.h"
#include "sandbox/gates.h"
#include "sandbox/host.h"
#include "sandbox/intercept.h"
#include "sandbox/options_dialog.h"
#include "sandbox/popups.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/protocols.h"
#include "sandbox/scenario.h"
#include "sandbox/services.h"
#include "sandbox/shares.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace {

// Overwrites an existing target, since the fail-if-exists flag is FALSE. Returns true when the
// copy succeeded.
bool copyInto(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0; }

// Resolves the step's i-th argument, named contact in error messages, to a contact through the
// scenario context.
host::Contact contactArg(const Step& s, std::size_t i, const ScenarioContext& ctx) {
    return ctx.contact(arg(s, i, "contact"));
}

// The options dialog as a user leaves it after one change: opened, the
// control set, applied, closed.
void applyOption(const std::string& what, const std::string& value, ScenarioContext& ctx) {
    // The judge learns the options as they were before and after.
    struct Traced {
        // Turning option tracing on here and off in the destructor brackets the whole change.
        // Tracing therefore ends even when a step error is thrown below.
        Traced() { traceOptions(true); }
        ~Traced() { traceOptions(false); }
    } traced;
    OptionsDialog& d = OptionsDialog::get();
    if (!d.isOpen() && !d.open()) return;  // the plug-in is gone
    // The notify choice sits on the Facetrove entry of the PopUps page; every other option is on
    // its Plugins page.
    const bool popupPage = what == "notify";
    const int index = d.find(popupPage ? "PopUps" : "Plugins", "Facetrove");
    // A missing page closes the dialog and leaves the step without effect rather than failing it.
    if (index < 0 || !d.page(static_cast<std::size_t>(index))) {
        d.close();
        return;
    }
    d.select(static_cast<std::size_t>(index));
    HWND page = static_cast<HWND>(d.page(static_cast<std::size_t>(index)));
    // Mimics a user's click: sets the check state, then sends the page the BN_CLICKED notification
    // a real click would send. An absent control is skipped.
    auto click = [page](int control, bool on) {
        HWND c = GetDlgItem(page, control);
        if (!c) return;
        SendMessageA(c, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    };
    if (what == "folder") {
        // The folder is created first. It is then queued, under the host lock that guards the
        // answers, as the folder browser's answer before Browse is clicked.
        const std::string folder = ctx.outPath(value);
        CreateDirectoryA(folder.c_str(), nullptr);
        {
            HostLock lock(hostMutex());
            answers().folder.push_back(folder);
        }
        HWND browse = GetDlgItem(page, IDC_FT_BROWSE);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_FT_BROWSE, BN_CLICKED), reinterpret_cast<LPARAM>(browse));
    } else if (what == "format") {
        // The four format buttons have consecutive IDs starting at IDC_FT_FORMAT_BMP. With value 2
        // the third is checked and the other three unchecked, as a radio group shows it.
        const long f = static_cast<long>(number(value, "format"));
        if (f < 0 || f > 3) throw StepError("format 0 to 3");
        for (int i = 0; i <= 3; ++i) click(IDC_FT_FORMAT_BMP + i, i == f);
    } else if (what == "duplicates") {
        click(IDC_FT_DUPLICATED, value == "on");
    } else if (what == "history") {
        click(IDC_FT_AVATARS_HISTORY, value == "on");
    } else if (what == "popups") {
        click(IDC_FT_POPUP_ENABLE, value == "on");
    } else if (what == "notify") {
        // Checks the chosen notify button and unchecks the other, so exactly one stays set.
        click(value == "loaded" ? IDC_FT_NOTIFY_LOADED : IDC_FT_NOTIFY_EARLY, true);
        click(value == "loaded" ? IDC_FT_NOTIFY_EARLY : IDC_FT_NOTIFY_LOADED, false);
    } else {
        // The dialog is closed before throwing, so an unknown option leaves no dialog open for
        // later steps.
        d.close();
        throw StepError("no option '" + what + "'");
    }
    // Apply comes before close so the change is stored. Tracing ends afterwards, when the Traced
    // object goes out of scope.
    d.apply();
    d.close();
}

void viewerAction(host::Contact c, const std::string& action, const Step& s, ScenarioContext& ctx) {
    if (action == "open") {
        // The viewer is opened through the plug-in's contact-menu service, and only while that
        // service is registered; otherwise this does nothing.
        if (Host::get().serviceExists("Facetrove/ContactMenuItem")) Host::get().call("Facetrove/ContactMenuItem", c, 0);
        return;
    }
    HWND viewer = viewerWindow(c);
    // Every other action needs a viewer that is already open. Without one, the step reports it and
    // goes on.
    if (!viewer) {
        ctx.say("  no viewer is open");
        return;
    }
    HWND list = GetDlgItem(viewer, IDC_FT_VIEWER_LIST);
    if (action == "close") {
        SendMessageA(viewer, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (action == "select") {
        // Selects line N, then sends the LBN_SELCHANGE that LB_SETCURSEL does not raise by itself,
        // so the viewer reacts as it would to a user's choice.
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(number(arg(s, 2, "line"), "line")), 0);
        SendMessageA(viewer, WM_COMMAND, MAKEWPARAM(IDC_FT_VIEWER_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    } else if (action == "delete" || action == "key") {
        // The lines before the action are compared with those after it to learn which ones it
        // removed.
        const std::vector<std::string> before = viewerLines(viewer);
        if (action == "delete") {
            SendMessageA(GetDlgItem(viewer, IDC_FT_VIEWER_DELETE), BM_CLICK, 0, 0);
        } else {
            SendMessageA(list, WM_KEYDOWN, VK_DELETE, 0);
            SendMessageA(list, WM_KEYUP, VK_DELETE, 0);
        }
        // A multiset keeps duplicate lines apart: before a, b, b, c and after a, b, c leave one b
        // as removed. If the viewer has closed, every earlier line counts as removed.
        std::multiset<std::string> gone(before.begin(), before.end());
        if (IsWindow(viewer))
            for (const std::string& line : viewerLines(viewer))
                if (gone.count(line)) gone.erase(gone.find(line));
        // Each removed line is recorded with its contact and the trace's next moment.
        for (const std::string& line : gone) exploration().removedLines.push_back({c, line, nextMoment()});
    } else {
        throw StepError("open, close, select N, delete or key, not '" + action + "'");
    }
}

}  // namespace

// Registers the explorer's steps. Each has a name, the usage text shown for it and the action that
// plays it.
void registerExploreSteps() {
    addStep("explore-begin", "explore-begin none|pictoforge|gated|png2dib   the explorer's client: its folders, and "
            "the plug-ins (with that image library) copied to OUT\\plugins, where load finds them",
            [](const Step& s, ScenarioContext& ctx) {
                Exploration& e = exploration();
                // Root is set before any noteInput below, because noteInput ignores everything
                // while root is empty.
                e.root = ctx.outFolder;
                e.library = arg(s, 0, "library");
                // A snapshot of the working directory's entries, taken before the program runs.
                e.cwdBefore = namesIn(currentDirectory());
                for (const char* folder : {"pictures", "icq", "plugins"}) CreateDirectoryA(ctx.outPath(folder).c_str(), nullptr);
                const std::string plugins = ctx.outPath("plugins");
                std::vector<std::pair<std::string, std::string>> files = {{"facetrove.dll", "facetrove.dll"},
                                                                          {"ledgerlift.dll", "ledgerlift.dll"}};
                // The gated library is copied under the file name Pictoforge.dll, taking the plain
                // library's place. Any name other than the four fails the step.
                if (e.library == "pictoforge") files.emplace_back("Pictoforge.dll", "Pictoforge.dll");
                else if (e.library == "gated") files.emplace_back("Pictoforge_gated.dll", "Pictoforge.dll");
                else if (e.library == "png2dib") files.emplace_back("png2dib.dll", "png2dib.dll");
                else if (e.library != "none") throw StepError("none, pictoforge, gated or png2dib");
                // Each copy is noted as an input, so the plug-ins' copies count among what the
                // program wrote under the root.
                for (const auto& [from, to] : files) {
                    if (!copyInto(ctx.pluginPath(from), plugins + "\\" + to))
                        throw StepError("cannot copy " + ctx.pluginPath(from));
                    noteInput(plugins + "\\" + to);
                }
                // Plug-ins are then loaded from this copy folder, and the trace starts only once
                // the client's folders and files are in place.
                ctx.pluginFolder = plugins;
                startTrace();
            });
    addStep("explore-history", "explore-history TAG RECORDS NUMBERS   OUT\\icq\\TAG.dat/.idx: RECORDS messages \"TAG k\" "
            "to the user numbers 1001 to 1000+NUMBERS in turn",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& tag = arg(s, 0, "tag");
                const long long records = number(arg(s, 1, "records"), "records");
                const long long numbers = number(arg(s, 2, "numbers"), "numbers");
                // Numbers are kept to 1..9000, so user numbers run from 1001 up to at most 10000.
                // Zero records writes an empty history.
                if (records < 0 || numbers < 1 || numbers > 9000) throw StepError("records >= 0, numbers 1 to 9000");
                icq_fixture::History h;
                for (long long k = 1; k <= records; ++k)
                    h.add({icq_fixture::kMessage, static_cast<std::int32_t>(1001 + (k - 1) % numbers),
                           tag + " " + std::to_string(k), static_cast<std::uint32_t>(k % 2),
                           static_cast<std::uint32_t>(986112000 + k * 60)});
                h.end();
                const std::string base = ctx.outPath("icq\\" + tag);
                if (!h.write(base + ".dat", base + ".idx")) throw StepError("cannot write " + base + ".dat");
                noteInput(base + ".dat");
                noteInput(base + ".idx");
                // The counts are stored by tag for explore-import, which fails on a tag never
                // written. Writing a second history under the same tag replaces the first one's
                // counts.
                exploration().histories[tag] = {static_cast<int>(records), static_cast<int>(numbers)};
            });
    addStep("explore-import", "explore-import TAG [cancel=N]   import OUT\\icq\\TAG.dat through the menu, the "
            "progress dialog shown (a moving clock), the user pressing Cancel at its Nth question if asked",
            [](const Step& s, ScenarioContext& ctx) {
                Import i;
                i.tag = arg(s, 0, "tag");
                const std::string path = ctx.outPath("icq\\" + i.tag + ".dat");
                const auto history = exploration().histories.find(i.tag);
                if (history == exploration().histories.end()) throw StepError("no history " + i.tag + " (explore-history)");
                i.records = history->second.first;
                i.numbers = history->second.second;
                ProgressScript& p = progressScript();
                // The progress dialog runs on a scripted clock moving 400 per step instead of the
                // real one. cancel=N sets which of its questions the user cancels at, 0 without
                // the option.
                p.realClock = false;
                p.clockStep = 400;
                p.cancelAtAsk = s.option("cancel") ? static_cast<int>(number(*s.option("cancel"), "cancel")) : 0;
                // Without the Ledgerlift menu service the step ends here, and no import is
                // recorded.
                if (!Host::get().serviceExists("Ledgerlift/DoMenu")) return;
                {
                    HostLock lock(hostMutex());
                    // The file dialog will be answered with this history's .dat path.
                    answers().openFile.push_back(path);
                }
                // The count of message boxes before the import marks where the import's own boxes
                // begin.
                const std::size_t boxes = Host::get().records().messageBoxes.size();
                Host::get().call("Ledgerlift/DoMenu", 0, 0);
                // The moving clock is the import's: the other plug-ins' waits
                // go by the real one again.
                p.cancelAtAsk = 0;
                p.realClock = true;
                HostLock lock(hostMutex());
                const auto& all = Host::get().records().messageBoxes;
                // The first box after that mark is taken as the one that ended the import. Its
                // text is kept, or (no box) when none appeared or it had no text.
                i.box = all.size() > boxes && all[boxes].text ? *all[boxes].text : "(no box)";
                exploration().imports.push_back(i);
            });
    addStep("explore-delete", "explore-delete CONTACT   the user deletes a contact (the client waiting all the while "
            "for the plug-ins' handlers of the deletion: the time they take is the interface thread's wait)",
            [](const Step& s, ScenarioContext& ctx) {
                const host::Contact c = contactArg(s, 0, ctx);
                // GetTickCount differences are unsigned, so they stay right across the counter's
                // wrap.
                const DWORD start = GetTickCount();
                const unsigned long gated = Gates::waitedOnThisThread(), noted = interfaceWaitedInStep();
                Host::get().call(host::names::kDeleteContact, c, 0);
                // The elapsed time, less what this thread waited at gates during the call.
                const unsigned long took = GetTickCount() - start - (Gates::waitedOnThisThread() - gated);
                const unsigned long seen = interfaceWaitedInStep() - noted;
                // Only the part not already noted during the step is added. With 500 ms taken
                // after gates and 300 ms noted, 200 ms more is noted.
                if (took > seen) noteInterfaceWait(took - seen, "the plug-ins' handling of a contact's deletion");
            });
    addStep("explore-click", "explore-click left|right   click the newest popup still open, if any",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& button = arg(s, 0, "button");
                std::size_t index = 0;
                bool any = false;
                {
                    HostLock lock(hostMutex());
                    const auto& shown = popups().shown;
                    // Looks back from the newest popup for one that is open and not fading out.
                    for (std::size_t i = shown.size(); i-- > 0;)
                        if (shown[i]->open && !shown[i]->fading) {
                            index = i;
                            any = true;
                            break;
                        }
                }
                if (!any) {
                    ctx.say("  no popup is open");
                    return;
                }
                // The lock is released first. The click may still find that the popup closed in
                // the meantime, which is then reported.
                const bool clicked = button == "left" ? popups().leftClick(index) : popups().rightClick(index);
                if (!clicked) ctx.say("  the popup closed meanwhile");
            });
    addStep("explore-viewer", "explore-viewer CONTACT open|close|select N|delete|key   the contact's history viewer, "
            "if open: its close box, a line, \"Delete\", the Delete key",
            [](const Step& s, ScenarioContext& ctx) { viewerAction(contactArg(s, 0, ctx), arg(s, 1, "action"), s, ctx); });
    addStep("explore-apply", "explore-apply folder NAME|format N|duplicates on|off|history on|off|popups on|off|notify early|loaded   "
            "open the options dialog, make one change, apply, close",
            [](const Step& s, ScenarioContext& ctx) { applyOption(arg(s, 0, "option"), arg(s, 1, "value"), ctx); });
    addStep("popups", "popups fade MS|interface-thread|own-thread|hang [for=MS]|answer   the popup service fades each "
            "popup out over MS milliseconds before it goes; keeps popups on the interface thread (timers ticking "
            "only while it handles messages) or on a thread of its own; that thread stops handling messages (for "
            "MS milliseconds), or handles them again",
            [](const Step& s, ScenarioContext&) {
                const std::string& what = arg(s, 0, "what");
                // fade sets the fade time in milliseconds. hang without for= passes 0.
                if (what == "fade")
                    popups().fadeMilliseconds = static_cast<int>(number(arg(s, 1, "milliseconds"), "milliseconds"));
                else if (what == "interface-thread")
                    popups().liveOnThisThread();
                else if (what == "own-thread")
                    popups().liveOnOwnThread();
                else if (what == "hang")
                    popups().hang(s.option("for") ? static_cast<unsigned>(number(*s.option("for"), "for")) : 0);
                else if (what == "answer")
                    popups().answer();
                else
                    throw StepError("fade MS, interface-thread, own-thread, hang or answer, not '" + what + "'");
            });
    addStep("share", "share FOLDER slow MS[-MS]|stuck [for=MS]|answers   FOLDER (in the output folder) is on a share: "
            "each of the plug-ins' file calls there takes MS milliseconds (or between the two), or none is answered "
            "until it answers again (or for MS milliseconds)",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string folder = ctx.outPath(arg(s, 0, "folder"));
                const std::string& what = arg(s, 1, "slow, stuck or answers");
                if (what == "slow") {
                    const std::string& range = arg(s, 2, "milliseconds");
                    const auto dash = range.find('-');
                    // The range 100-300 gives low 100 and high 300; a single 100 gives 100 for
                    // both. seed= is passed along, 1 by default.
                    const auto low = static_cast<unsigned>(number(range.substr(0, dash), "milliseconds"));
                    const auto high = dash == std::string::npos
                                          ? low
                                          : static_cast<unsigned>(number(range.substr(dash + 1), "milliseconds"));
                    shares().slow(folder, low, high, s.option("seed") ? static_cast<unsigned>(number(*s.option("seed"), "seed")) : 1);
                } else if (what == "stuck") {
                    // stuck without for= passes 0.
                    shares().stuck(folder, s.option("for") ? static_cast<unsigned>(number(*s.option("for"), "for")) : 0);
                } else if (what == "answers") {
                    shares().answers(folder);
                } else {
                    throw StepError("slow MS[-MS], stuck or answers, not '" + what + "'");
                }
            });
    addStep("busy", "busy MS|until-idle       the interface thread is busy for MS milliseconds, or until every protocol "
            "thread is idle (30 s at most: one waits for this thread), handling no message",
            [](const Step& s, ScenarioContext&) {
                const std::string& how = arg(s, 0, "milliseconds");
                const unsigned long from = GetTickCount();
                bool idle = true;
                if (how == "until-idle") {
                    while (!protocols().idle() && GetTickCount() - from < 30000) Sleep(10);
                    idle = protocols().idle();
                } else {
                    Sleep(static_cast<DWORD>(number(how, "milliseconds")));
                }
                // The busy span is recorded before a timeout is reported, so it is kept even when
                // the wait failed.
                exploration().busy.push_back({from, GetTickCount()});
                if (!idle) throw StepError("the protocol threads were not idle within 30 s of a busy interface thread");
            });
    addStep("gate", "gate close|open|wait NAME [after=MS]   NAME: library (the gated image library's SaveFile), "
            "FindFirstFileA (the plug-ins' file searches that find nothing), contact-removal (a deletion between "
            "DB/Contact/Deleted and the contact's removal), job-end (a protocol thread after a piece of its work), "
            "plugin-wait (a plug-in's thread beginning to wait: Unload, a contact's cleanup) or a host service; after: "
            "opened from another thread MS milliseconds later; open NAME when=OTHER: opened from another thread once a "
            "thread is held at OTHER, or reaches it (plugin-wait; unloaded:PLUGIN, its Unload returned); "
            "wait: until a thread is held at the closed gate (pumping, 30 s at most; within=MS: MS at most, and no "
            "thread coming is no error)",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& what = arg(s, 0, "close or open");
                const std::string& name = arg(s, 1, "name");
                if (what == "close") {
                    gates().close(name);
                    // after= opens the gate from another thread that many milliseconds later.
                    if (auto after = s.option("after")) gates().openAfter(name, static_cast<unsigned>(number(*after, "after")));
                } else if (what == "open") {
                    // when= opens the gate once a thread is held at the other name. The name all
                    // opens every gate.
                    if (auto other = s.option("when"))
                        gates().openWhenHeld(name, *other);
                    else if (name == "all")
                        gates().openAll();
                    else
                        gates().open(name);
                } else if (what == "wait") {
                    if (auto within = s.option("within")) {
                        // With within= a timeout is only reported; otherwise no thread reaching
                        // the gate in 30 s fails the step.
                        if (!gates().waitHeld(name, static_cast<unsigned>(number(*within, "within"))))
                            ctx.say("  no thread came to the gate");
                    } else if (!gates().waitHeld(name, 30000)) {
                        throw StepError("no thread reached the gate " + name + " in 30 s");
                    }
                } else {
                    throw StepError("close, open or wait, not '" + what + "'");
                }
            });
    addStep("release", "release                  let what threaded protocols hold since \"burst begin\" go, "
            "and go on at once (they run while the next steps do)",
            [](const Step&, ScenarioContext&) {
                // Valid only after a burst has begun. The released work runs on while later steps
                // play.
                if (!protocols().inBurst()) throw StepError("no burst has begun");
                protocols().releaseBurst();
            });
    addStep("settle", "settle [SECONDS]         wait until every protocol thread is idle (not within SECONDS, "
            "default 120: a deadlock, exit status 124)",
            [](const Step& s, ScenarioContext&) {
                // A given number of seconds replaces the deadlock limit for this settle and for
                // the ones after it.
                if (!s.args.empty()) protocols().deadlockSeconds = static_cast<int>(number(s.args[0], "seconds"));
                protocols().settle();
            });
    addStep("shutdown", "shutdown [MS]            the client exits: it waits up to MS (default 2000) for its protocols' "
            "threads, then stops every plug-in, threads still inside or not",
            [](const Step& s, ScenarioContext&) {
                // Without an argument, the client waits 2000 ms for its protocol threads.
                Host::get().shutdown(s.args.empty() ? 2000 : static_cast<unsigned>(number(s.args[0], "milliseconds")));
            });
    addStep("expect-files", "expect-files CONTACT N   the contact's folder in the current history folder holds N files",
            [](const Step& s, ScenarioContext& ctx) {
                const host::Contact c = contactArg(s, 0, ctx);
                const long long want = number(arg(s, 1, "files"), "files");
                // A contact with no identifier on its protocol has no folder to count, and the
                // step fails.
                const std::string part = contactPart(c);
                if (part.empty()) throw StepError("the contact has no history folder of its own");
                const std::string folder = currentHistoryFolder() + part;
                long long files = 0;
                // Entries ending in a backslash are subfolders and are not counted. A missing
                // folder counts as 0 files.
                for (const std::string& name : namesIn(folder))
                    if (!endsWith(name, "\\")) ++files;
                ctx.say("  " + std::to_string(files) + " file(s) in " + folder);
                if (files != want) throw StepError("expected " + std::to_string(want) + " file(s) in " + folder);
            });
    addStep("expect-absent", "expect-absent PATH       no file or folder PATH (in the output folder) is there",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string path = ctx.outPath(arg(s, 0, "path"));
                // Any attributes at all, of a file or a folder, mean the path exists.
                if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) throw StepError(path + " is there");
            });
    addStep("expect-popups", "expect-popups N          N popups were shown so far",
            [](const Step& s, ScenarioContext& ctx) {
                const long long want = number(arg(s, 0, "popups"), "popups");
                std::size_t shown;
                {
                    HostLock lock(hostMutex());
                    // Counts every popup shown so far, open or closed, read under the host lock.
                    shown = popups().shown.size();
                }
                ctx.say("  " + std::to_string(shown) + " popup(s) shown");
                if (static_cast<long long>(shown) != want)
                    throw StepError("expected " + std::to_string(want) + " popup(s), " + std::to_string(shown) + " shown");
            });
    addStep("expect-viewer", "expect-viewer CONTACT LINES   the contact's viewer is open and lists LINES lines",
            [](const Step& s, ScenarioContext& ctx) {
                const host::Contact c = contactArg(s, 0, ctx);
                const long long want = number(arg(s, 1, "lines"), "lines");
                // Its news may still be on the way to this thread.
                MSG m;
                // Drains every message already queued on this thread without waiting, so the
                // viewer's list reflects them before it is read.
                while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
                HWND viewer = viewerWindow(c);
                if (!viewer) throw StepError("no viewer of " + arg(s, 0, "contact") + " is open");
                const std::size_t lines = viewerLines(viewer).size();
                ctx.say("  the viewer lists " + std::to_string(lines) + " line(s)");
                if (static_cast<long long>(lines) != want)
                    throw StepError("expected " + std::to_string(want) + " line(s), the viewer lists " + std::to_string(lines));
            });
    addStep("check", "check                    what must hold after any program: what it must have left behind "
            "(pictures kept, skipped or gone, contact folders, popups and sounds, viewers' lines), history files and "
            "index entries, digests, formats, nothing but its inputs outside the history folders, imported events, "
            "no host error, no protocol thread that waited for the interface thread",
            [](const Step&, ScenarioContext& ctx) {
                // The findings come from checkExploration. The overlapping steps are reported
                // either way.
                const std::vector<std::string> findings = checkExploration();
                // For the explorer's report of how much the client's acts
                // overlapped the protocols' work.
                std::string overlapping;
                for (int line : stepsOverlappingJobs()) overlapping += " " + std::to_string(line);
                ctx.say("  steps overlapping protocol work:" + overlapping);
                // No finding passes the step. Otherwise one step error gives the count and lists
                // each finding on its own indented line.
                if (findings.empty()) {
                    ctx.say("  all holds");
                    return;
                }
                std::string text;
                for (const auto& f : findings) text += "\n    " + f;
                throw StepError(std::to_string(findings.size()) + " finding(s):" + text);
            });
}

}  // namespace sandbox
