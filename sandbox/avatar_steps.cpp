// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Scenario steps that play the road of an avatar change: protocols are set
// up, a contact changes status, a protocol acknowledges, a popup is clicked,
// the uninstaller runs. Each step reports the avatar requests, popups and
// window calls it caused.
#include <windows.h>

#include "host/host_names.h"
#include "sandbox/avatar_services.h"
#include "sandbox/contact_windows.h"
#include "sandbox/host.h"
#include "sandbox/popups.h"
#include "sandbox/protocols.h"
#include "sandbox/scenario.h"
#include "sandbox/uninstaller.h"

namespace sandbox {
namespace {

std::string protocolOf(host::Contact c) {
    auto p = Host::get().db().text(c, "Protocol", "p");
    if (!p) throw StepError("contact " + std::to_string(c) + " has no protocol");
    return *p;
}

struct Seen {
    std::size_t calls, popupCount, windows, uninstaller;
    std::vector<bool> open;
    static Seen now() {
        Seen s{protocols().calls.size(), sandbox::popups().shown.size(), contactWindowCalls().size(),
               uninstallerCalls().size(), {}};
        for (const auto& p : sandbox::popups().shown) s.open.push_back(p->open);
        return s;
    }
};

void reportSince(const Seen& before, const ScenarioContext& ctx) {
    const auto& calls = protocols().calls;
    for (std::size_t i = before.calls; i < calls.size(); ++i)
        if (calls[i].recordSize)
            ctx.say("  avatar requested: " + calls[i].service + " for contact " + std::to_string(calls[i].contact));
    const auto& shown = popups().shown;
    for (std::size_t i = before.popupCount; i < shown.size(); ++i)
        ctx.say("  popup " + std::to_string(i + 1) + ": \"" + shown[i]->name() + "\" / \"" + shown[i]->text() +
                "\" timeout " + std::to_string(shown[i]->record.timeout));
    for (std::size_t i = 0; i < before.popupCount && i < shown.size(); ++i)
        if (before.open[i] && !shown[i]->open) ctx.say("  popup " + std::to_string(i + 1) + " closed");
    const auto& windows = contactWindowCalls();
    for (std::size_t i = before.windows; i < windows.size(); ++i)
        ctx.say("  " + windows[i].service + " for contact " + std::to_string(windows[i].contact));
    const auto& un = uninstallerCalls();
    for (std::size_t i = before.uninstaller; i < un.size(); ++i)
        ctx.say("  uninstaller call: " + un[i].service + " \"" + un[i].wParamText.value_or("(null)") + "\"");
}

void step(const std::string& name, const std::string& usage, StepFn fn) {
    addStep(name, usage, [fn](const Step& s, ScenarioContext& ctx) {
        const Seen before = Seen::now();
        fn(s, ctx);
        reportSince(before, ctx);
    });
}

host::Result result(const std::string& word) { return static_cast<host::Result>(number(word, "result")); }

}  // namespace

void registerAvatarSteps() {
    step("protocol",
         "protocol NAME [type=N] [caps=N] [status=N] [avatar=RESULT] [file=PATH] [threads=N] [jitter=MS seed=N]   set up a "
         "fake protocol (threads: it acknowledges and reports status changes from N threads of its own; jitter: each "
         "piece of work waits a pseudo-random 0 to MS milliseconds first, drawn from the seed)",
         [](const Step& s, ScenarioContext& ctx) {
             FakeProtocol& p = protocols().add(arg(s, 0, "name"));
             if (auto v = s.option("type")) p.type = static_cast<std::int32_t>(number(*v, "type"));
             if (auto v = s.option("caps")) p.caps4 = result(*v);
             if (auto v = s.option("status")) p.status = result(*v);
             if (auto v = s.option("avatar")) p.avatar.result = result(*v);
             if (auto v = s.option("file")) p.avatar.file = ctx.outPath(*v);
             if (auto v = s.option("threads")) p.threads = static_cast<int>(number(*v, "threads"));
             if (auto v = s.option("jitter")) p.jitter = static_cast<int>(number(*v, "jitter"));
             if (auto v = s.option("seed")) p.jitterSeed = static_cast<unsigned>(number(*v, "seed"));
         });
    step("avatar-answer", "avatar-answer PROTO CONTACT RESULT [FILE]   what /GetAvatarInformation answers for a contact",
         [](const Step& s, ScenarioContext& ctx) {
             FakeProtocol* p = protocols().find(arg(s, 0, "protocol"));
             if (!p) throw StepError("no protocol " + s.args[0]);
             AvatarAnswer& a = p->avatarFor[ctx.contact(arg(s, 1, "contact"))];
             a.result = result(arg(s, 2, "result"));
             a.file = s.args.size() > 3 ? ctx.outPath(s.args[3]) : "";
         });
    step("identifier", "identifier CONTACT PROTO byte|word|dword|text VALUE   unique identifier (contact 0: own account)",
         [](const Step& s, ScenarioContext& ctx) {
             const host::Contact c = ctx.contact(arg(s, 0, "contact"));
             FakeProtocol* p = protocols().find(arg(s, 1, "protocol"));
             if (!p) throw StepError("no protocol " + s.args[1]);
             const std::string& type = arg(s, 2, "type");
             const std::string& value = arg(s, 3, "value");
             if (type == "byte") p->identifiers[c] = ContactIdentifier::byteValue(static_cast<std::uint8_t>(number(value, "value")));
             else if (type == "word") p->identifiers[c] = ContactIdentifier::word(static_cast<std::uint16_t>(number(value, "value")));
             else if (type == "dword") p->identifiers[c] = ContactIdentifier::dword(static_cast<std::uint32_t>(number(value, "value")));
             else if (type == "text") p->identifiers[c] = ContactIdentifier::textValue(value);
             else throw StepError("unknown type '" + type + "'");
         });
    step("display-name", "display-name CONTACT NAME|none   what CList/GetContactDisplayName answers",
         [](const Step& s, ScenarioContext& ctx) {
             const std::string& name = arg(s, 1, "name");
             protocols().displayNames[ctx.contact(arg(s, 0, "contact"))] =
                 name == "none" ? std::nullopt : std::optional<std::string>(name);
         });
    step("status", "status CONTACT STATUS     the contact's protocol reports its new status (its Status word)",
         [](const Step& s, ScenarioContext& ctx) {
             const host::Contact c = ctx.contact(arg(s, 0, "contact"));
             protocolOf(c);
             const auto status = static_cast<std::uint16_t>(number(arg(s, 1, "status"), "status"));
             if (!protocols().setStatus(c, status)) throw StepError("write refused");
         });
    step("burst", "burst begin|end [SECONDS]  begin: what threaded protocols are asked to do waits on their threads; "
                  "end: all of it goes at once, and the step ends when every protocol thread is idle again "
                  "(not within SECONDS, default 120: a deadlock, and the run fails with exit status 124)",
         [](const Step& s, ScenarioContext&) {
             const std::string& what = arg(s, 0, "begin or end");
             if (what == "begin") {
                 if (protocols().inBurst()) throw StepError("a burst has begun already");
                 protocols().beginBurst();
             } else if (what == "end") {
                 if (!protocols().inBurst()) throw StepError("no burst has begun");
                 if (s.args.size() > 1) protocols().deadlockSeconds = static_cast<int>(number(s.args[1], "seconds"));
                 protocols().endBurst();
             } else {
                 throw StepError("begin or end, not '" + what + "'");
             }
         });
    step("ack-avatar", "ack-avatar CONTACT RESULT [FILE]   the contact's protocol acknowledges an avatar (no FILE: no record)",
         [](const Step& s, ScenarioContext& ctx) {
             const host::Contact c = ctx.contact(arg(s, 0, "contact"));
             std::optional<std::string> file;
             if (s.args.size() > 2) file = ctx.outPath(s.args[2]);
             protocols().ackAvatar(protocolOf(c), c, static_cast<std::int32_t>(result(arg(s, 1, "result"))), file);
         });
    step("ack-status", "ack-status PROTO PREVIOUS [RESULT]   the user's own status on PROTO changed from PREVIOUS",
         [](const Step& s, ScenarioContext&) {
             const auto previous = static_cast<std::uint16_t>(number(arg(s, 1, "previous status"), "previous status"));
             const auto r = s.args.size() > 2 ? static_cast<std::int32_t>(result(s.args[2])) : host::kAckSuccess;
             protocols().ackStatus(arg(s, 0, "protocol"), previous, r);
         });
    step("popup-click", "popup-click left|right [N]   click popup N (1 = the first shown; default the last)",
         [](const Step& s, ScenarioContext&) {
             const std::string& button = arg(s, 0, "button");
             const auto& shown = popups().shown;
             if (shown.empty()) throw StepError("no popup was shown");
             const std::size_t index = s.args.size() > 1 ? static_cast<std::size_t>(number(s.args[1], "N") - 1)
                                                         : shown.size() - 1;
             bool clicked;
             if (button == "left") clicked = popups().leftClick(index);
             else if (button == "right") clicked = popups().rightClick(index);
             else throw StepError("left or right, not '" + button + "'");
             if (!clicked) throw StepError("popup " + std::to_string(index + 1) + " is not open");
         });
    step("uninstall", "uninstall FILE.dll FIRST SECOND FOLDER   the uninstaller calls UninstallEx",
         [](const Step& s, ScenarioContext& ctx) {
             UninstallRun run;
             run.first = static_cast<std::int32_t>(number(arg(s, 1, "first word"), "first word"));
             run.second = static_cast<std::int32_t>(number(arg(s, 2, "second word"), "second word"));
             run.folder = ctx.outPath(arg(s, 3, "folder"));
             if (run.folder.back() != '\\') run.folder += '\\';
             std::string error;
             if (runUninstaller(ctx.pluginPath(arg(s, 0, "file")), run, &error) < 0) throw StepError(error);
         });
}

}  // namespace sandbox
