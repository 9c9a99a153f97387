// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/scenario.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "host/host_names.h"
#include "sandbox/avatar_services.h"
#include "sandbox/host.h"
#include "sandbox/icq_corp_services.h"
#include "sandbox/intercept.h"
#include "sandbox/langpack.h"
#include "sandbox/plugin.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/services.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace {

// A registered step: its usage line, shown by `stepUsage` and after a step's error, and the
// function that runs it.
struct StepEntry {
    std::string usage;
    StepFn fn;
};

// Steps by name, built on first use; being a map, `stepUsage` lists them in alphabetical order.
std::map<std::string, StepEntry>& steps() {
    static std::map<std::string, StepEntry> s;
    return s;
}

// Numbers, contact aliases (@name) and "text" become service parameters.
std::intptr_t param(const Step& s, std::size_t i, const ScenarioContext& ctx, std::vector<std::string>& keep) {
    // A missing argument becomes 0.
    if (i >= s.args.size()) return 0;
    const std::string& w = s.args[i];
    // "@name" resolves through `ScenarioContext::contact`: an alias, else a number, else a
    // StepError.
    if (!w.empty() && w[0] == '@') return static_cast<std::intptr_t>(ctx.contact(w.substr(1)));
    long long n;
    // A number is passed by value: "5" gives 5.
    if (parseNumber(w, &n)) return static_cast<std::intptr_t>(n);
    // Any other word is passed as a pointer to its characters, owned by `keep`. The caller
    // reserves room so that adding the second word never moves the first.
    keep.push_back(w);
    return reinterpret_cast<std::intptr_t>(keep.back().c_str());
}

// A quoted text, or "(null)" for a null pointer.
std::string show(const Text& t) { return t ? "\"" + *t + "\"" : "(null)"; }

// A text of several lines (a message box's), its further lines indented
// under the first.
std::string continued(std::string text) {
    // Each CRLF becomes a newline and six spaces. `at` then skips the seven inserted characters,
    // so "a\r\nb" gives "a", then a new line holding six spaces and "b".
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) {
        text.replace(at, 2, "\n      ");
        at += 7;
    }
    return text;
}

// Counts of what the host records, to report what a step caused.
struct Seen {
    // One count for each record list that `reportSince` reads.
    std::size_t boxes, dialogs, folders, shells, mainMenu, contactMenu, soundsAdded, soundsPlayed, services, errors,
        progress, getInfo;
    // A snapshot of the sizes of the lists. `reportSince` prints the entries past these counts, so
    // it relies on the lists only growing during a step.
    static Seen now() {
        const Records& r = Host::get().records();
        return {r.messageBoxes.size(), r.openFileDialogs.size(), r.folderBrowses.size(), r.shellExecutes.size(),
                r.mainMenu.size(), r.contactMenu.size(), r.soundsAdded.size(), r.soundsPlayed.size(),
                r.createdServices.size(), r.hostErrors.size(), progressDialogs().size(), icqCorpGetInfoCalls().size()};
    }
};

// The step as the scenario file spells it.
std::string stepText(const Step& s) {
    // Arguments that are empty or hold a space are quoted again; options follow as key=value, in
    // the map's key order.
    std::string out = s.name;
    for (const auto& a : s.args) out += " " + (a.empty() || a.find(' ') != std::string::npos ? "\"" + a + "\"" : a);
    for (const auto& [key, value] : s.options) out += " " + key + "=" + value;
    return out;
}

// The echo's words joined by single spaces, without quotes.
std::string echoText(const Step& s) {
    std::string line;
    for (const auto& a : s.args) line += (line.empty() ? "" : " ") + a;
    return line;
}

// A contact as people know it: the scenario's alias, else its nick and
// protocol; contact 0 holds the global settings.
std::string contactLabel(ContactHandle c, const ScenarioContext& ctx) {
    if (c == 0) return "(global)";
    // An alias wins over the nick; when several aliases name one contact, the first in map order
    // is shown.
    for (const auto& [alias, handle] : ctx.contacts)
        if (handle == c) return alias;
    const Database& db = Host::get().db();
    // The contact's protocol comes from "Protocol"/"p", and its nick from that protocol's module.
    const auto proto = db.text(c, "Protocol", "p");
    const auto nick = proto ? db.text(c, *proto, "Nick") : std::nullopt;
    if (nick) return "\"" + *nick + "\" (" + *proto + ", contact " + std::to_string(c) + ")";
    return "contact " + std::to_string(c);
}

// A missing setting shows "(none)"; a text is quoted, and any other type shows its number.
std::string settingText(const Setting* s) {
    if (!s) return "(none)";
    return s->type == host::kTypeText ? "\"" + s->text + "\"" : std::to_string(s->number);
}
std::string settingText(const std::optional<Setting>& s) { return settingText(s ? &*s : nullptr); }

// For example, `plural(1, "event", "events")` gives "1 event", and 3 gives "3 events".
std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool named(ContactHandle c, const ScenarioContext& ctx) {
    for (const auto& entry : ctx.contacts)
        if (entry.second == c) return true;
    return false;
}

// The database's changes during the step: contacts that a plug-in added,
// with their settings; every other setting that changed; and the events
// that each history got.
void reportChanges(const DatabaseChanges& changes, const ScenarioContext& ctx) {
    const Database& db = Host::get().db();
    // Contacts that the step added and that no alias names, so that a plug-in must have added
    // them.
    std::set<ContactHandle> unnamed;  // added by a plug-in, not by the scenario
    for (const ContactHandle c : changes.contactsAdded) {
        // An aliased contact was added by the scenario's own `contact` step, which has printed it
        // already.
        if (named(c, ctx)) continue;  // its step has said so
        unnamed.insert(c);
        std::string settings;
        for (const auto& module : db.modules(c))
            for (const auto& name : db.names(c, module))
                settings += (settings.empty() ? "" : ", ") + module + "/" + name + " " +
                            settingText(db.find(c, module, name));
        ctx.say("  contact added: " + contactLabel(c, ctx) + (settings.empty() ? "" : ": " + settings));
    }
    for (const auto& change : changes.settings) {
        // Settings of such a contact already appear in its "contact added" line.
        if (unnamed.count(change.contact)) continue;  // shown with the new contact
        ctx.say("  setting " + contactLabel(change.contact, ctx) + " " + change.module + "/" + change.name + ": " +
                settingText(change.before) + " -> " + settingText(change.after));
    }
    for (const auto& [c, count] : changes.eventsAdded) {
        const EventList& events = db.events(c);
        std::map<std::string, std::size_t> kinds;
        // Only the last `count` events of the history are counted, since those are the ones added;
        // `min` guards a history shorter than the count. For example, 10 events with a count of 3
        // reads indexes 7 to 9.
        for (std::size_t i = events.size() - std::min(count, events.size()); i < events.size(); ++i)
            ++kinds[events[i].type == 0   ? "message"
                    : events[i].type == 1 ? "URL"
                                          : "event of type " + std::to_string(events[i].type)];
        std::string what;
        for (const auto& [kind, n] : kinds)
            what += (what.empty() ? "" : ", ") + std::to_string(n) + " " + kind + (n == 1 ? "" : "s");
        ctx.say("  history of " + contactLabel(c, ctx) + ": " + plural(count, "event", "events") + " added (" + what +
                ")");
    }
}

// A progress dialog that a plug-in showed: its lines as they were set
// (the first and the last of a long run), the Cancel and the end.
void reportProgress(const ProgressDialogRecord& d, const ScenarioContext& ctx) {
    ctx.say("  progress dialog \"" + d.title + "\"" + (d.started ? " shown" : " made, never shown"));
    const auto& lines = d.lineHistory;
    // A long line history is cut to its first six and last four lines. The cut happens only when
    // the history has more than 11 lines, so it always hides at least two.
    const std::size_t head = 6, tail = 4;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines.size() > head + tail + 1 && i == head) {
            ctx.say("    ... " + plural(lines.size() - head - tail, "more line", "more lines") + " ...");
            // Moves `i` so that the loop's increment lands on the first of the last four lines.
            // With 20 lines, it prints 0 to 5, then "... 10 more lines ...", then 16 to 19.
            i = lines.size() - tail - 1;
            continue;
        }
        ctx.say("    line " + std::to_string(lines[i].first) + ": " + lines[i].second);
    }
    // Progress is shown only when the plug-in set a total.
    if (d.total) ctx.say("    progress: " + std::to_string(d.completed) + " of " + std::to_string(d.total));
    // A `cancelledAt` of 0 means Cancel was never pressed.
    if (d.cancelledAt)
        ctx.say("  Cancel pressed: the dialog's question " + std::to_string(d.cancelledAt) +
                " (HasUserCancelled) answered yes");
    if (d.stopped) ctx.say("  progress dialog closed after " + plural(d.asks, "question", "questions") + " about Cancel");
}

// Prints, in a fixed order, what each record list gained during the step. Database changes come
// before message boxes, and host errors come last.
void reportSince(const Seen& before, const DatabaseChanges& changes, const ScenarioContext& ctx) {
    const Records& r = Host::get().records();
    for (std::size_t i = before.services; i < r.createdServices.size(); ++i)
        ctx.say("  service created: " + r.createdServices[i]);
    for (std::size_t i = before.mainMenu; i < r.mainMenu.size(); ++i)
        ctx.say("  main-menu item: " + show(r.mainMenu[i].text) + " -> " + show(r.mainMenu[i].service));
    for (std::size_t i = before.contactMenu; i < r.contactMenu.size(); ++i)
        ctx.say("  contact-menu item: " + show(r.contactMenu[i].text) + " for protocol " +
                show(r.contactMenu[i].protocol));
    for (std::size_t i = before.soundsAdded; i < r.soundsAdded.size(); ++i)
        ctx.say("  sound registered: " + show(r.soundsAdded[i].name) + " " + show(r.soundsAdded[i].description));
    for (std::size_t i = before.soundsPlayed; i < r.soundsPlayed.size(); ++i)
        ctx.say("  sound played: " + r.soundsPlayed[i]);
    for (std::size_t i = before.dialogs; i < r.openFileDialogs.size(); ++i)
        ctx.say("  open-file dialog shown (initial folder " + show(r.openFileDialogs[i].initialDir) + ")");
    for (std::size_t i = before.folders; i < r.folderBrowses.size(); ++i)
        ctx.say("  folder browser shown: " + show(r.folderBrowses[i].title));
    for (std::size_t i = before.shells; i < r.shellExecutes.size(); ++i)
        ctx.say("  shell " + show(r.shellExecutes[i].verb) + ": " + show(r.shellExecutes[i].file));
    for (std::size_t i = before.progress; i < progressDialogs().size(); ++i) reportProgress(progressDialogs()[i], ctx);
    for (std::size_t i = before.getInfo; i < icqCorpGetInfoCalls().size(); ++i)
        ctx.say("  ICQ Corp/GetInfo asked for " +
                contactLabel(static_cast<ContactHandle>(icqCorpGetInfoCalls()[i].wParam), ctx));
    reportChanges(changes, ctx);
    for (std::size_t i = before.boxes; i < r.messageBoxes.size(); ++i)
        ctx.say("  message box " + show(r.messageBoxes[i].caption) + ": " + continued(show(r.messageBoxes[i].text)));
    for (std::size_t i = before.errors; i < r.hostErrors.size(); ++i)
        ctx.say("  HOST ERROR: " + r.hostErrors[i]);
}

// A failed load ends the scenario with the host's own message.
void loadOne(const std::string& path, ScenarioContext& ctx) {
    std::string error;
    Plugin* p = Host::get().load(path, &error);
    if (!p) throw StepError(error);
    ctx.say("  loaded " + p->shortName() + " " + p->version() + " from " + path);
}

}  // namespace

std::string ScenarioContext::inFolder(const std::string& folder, const std::string& name) {
    // A name with a drive letter ("C:...") or a leading slash or backslash counts as absolute.
    const bool absolute = (name.size() > 1 && name[1] == ':') || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
    // Absolute names, and any name when the folder is empty, are returned unchanged; otherwise the
    // two are joined with a backslash.
    return absolute || folder.empty() ? name : folder + "\\" + name;
}

// Aliases are tried before numbers: "3" means contact 3 unless an alias is named "3".
host::Contact ScenarioContext::contact(const std::string& word) const {
    auto it = contacts.find(word);
    if (it != contacts.end()) return it->second;
    long long n;
    if (parseNumber(word, &n)) return static_cast<host::Contact>(n);
    throw StepError("unknown contact '" + word + "'");
}

void ScenarioContext::say(const std::string& line) const {
    // Lines are counted even when no transcript is being written.
    ++said;
    if (transcript) *transcript << line << "\n";
}

const std::string& arg(const Step& s, std::size_t i, const char* what) {
    // The StepError names what was expected, for example "missing alias".
    if (i >= s.args.size()) throw StepError(std::string("missing ") + what);
    return s.args[i];
}

long long number(const std::string& word, const char* what) {
    long long n;
    if (!parseNumber(word, &n)) throw StepError(std::string("not a number for ") + what + ": '" + word + "'");
    return n;
}

// Adding a name again replaces the earlier step of that name.
void addStep(const std::string& name, const std::string& usage, StepFn fn) {
    steps()[name] = {usage, std::move(fn)};
}

std::string stepUsage() {
    // Registers first, so the list is complete whichever function is called first.
    registerAllSteps();
    std::string out;
    for (const auto& [name, e] : steps()) out += "  " + e.usage + "\n";
    return out;
}

// Runs the steps in order. It stops at the first unknown or failing step, with the error prefixed
// by file and line.
bool runScenario(const Scenario& s, ScenarioContext& ctx, const std::string& fileName, std::string* error) {
    registerAllSteps();
    for (const Step& step : s.steps) {
        auto it = steps().find(step.name);
        // An unknown name is caught before its line is echoed.
        if (it == steps().end()) {
            *error = fileName + ":" + std::to_string(step.line) + ": unknown step '" + step.name + "'";
            return false;
        }
        // An echo is a heading of the steps that follow it.
        ctx.say(step.name == "echo" ? "\n[" + std::to_string(step.line) + "] " + echoText(step)
                                    : "[" + std::to_string(step.line) + "] " + stepText(step));
        const Seen before = Seen::now();
        DatabaseChanges changes;
        Database& db = Host::get().db();
        {
            // The watch is set under the host's lock, since protocol threads may be writing the
            // database meanwhile.
            HostLock lock(hostMutex());
            db.watch(&changes);
        }
        // A moment is drawn only when tracing, and only a step that succeeds is traced.
        const Moment began = tracing() ? nextMoment() : 0;
        const unsigned long beganTick = GetTickCount();
        try {
            it->second.fn(step, ctx);
            if (tracing()) traceStep(step.line, step.name, began, beganTick);
        } catch (const StepError& e) {
            HostLock lock(hostMutex());
            db.watch(nullptr);
            *error = fileName + ":" + std::to_string(step.line) + ": " + step.name + ": " + e.what() +
                     "\n  usage: " + it->second.usage;
            return false;
        }
        // This lock lasts to the end of the loop body, so `reportSince` reads the records while
        // protocol threads cannot change them.
        HostLock lock(hostMutex());
        db.watch(nullptr);
        // A step with nothing of its own to show is its line alone: the
        // scenario's headings say what the steps are for.
        reportSince(before, changes, ctx);
    }
    return true;
}

void registerCoreSteps() {
    addStep("load", "load FILE.dll            load one plug-in (bare names from the plug-in folder)",
            [](const Step& s, ScenarioContext& ctx) { loadOne(ctx.pluginPath(arg(s, 0, "file")), ctx); });
    addStep("load-all", "load-all [FOLDER]        load every plug-in DLL of the folder",
            [](const Step& s, ScenarioContext& ctx) {
                // Without an argument, the plug-in folder itself is searched.
                const std::string folder = s.args.empty() ? ctx.pluginFolder : ctx.pluginPath(s.args[0]);
                WIN32_FIND_DATAA fd;
                HANDLE h = FindFirstFileA((folder + "\\*.dll").c_str(), &fd);
                if (h == INVALID_HANDLE_VALUE) throw StepError("no DLL in " + folder);
                std::vector<std::string> files;
                do files.push_back(fd.cFileName);
                while (FindNextFileA(h, &fd));
                FindClose(h);
                // Sorted so that the load order does not depend on the order in which the file
                // system lists the files.
                std::sort(files.begin(), files.end());
                for (const auto& f : files) {
                    const std::string path = folder + "\\" + f;
                    // The DLL is mapped without its imports or entry point, only to look for the
                    // "MirandaPluginInfo" export; files without it are skipped without a word.
                    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
                    const bool plugin = m && GetProcAddress(m, "MirandaPluginInfo");
                    if (m) FreeLibrary(m);
                    if (plugin) loadOne(path, ctx);
                }
            });
    addStep("modules-loaded", "modules-loaded           raise Miranda/System/ModulesLoaded",
            [](const Step&, ScenarioContext&) { Host::get().modulesLoaded(); });
    addStep("unload", "unload                   Unload every plug-in and free it",
            [](const Step&, ScenarioContext&) { Host::get().unloadAll(); });
    addStep("contact", "contact ALIAS [proto=P]  add a contact, optionally of protocol P",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& alias = arg(s, 0, "alias");
                Host& h = Host::get();
                // The result of adding a contact is the new contact's handle.
                const auto c = static_cast<host::Contact>(h.call(host::names::kAddContact, 0, 0));
                // The protocol name is handed as the lParam.
                if (auto p = s.option("proto")) h.call(host::names::kAddToContact, c, p->c_str());
                ctx.contacts[alias] = c;
                ctx.say("  contact " + alias + " = " + std::to_string(c));
            });
    addStep("delete-contact", "delete-contact CONTACT   delete a contact (raises DB/Contact/Deleted)",
            [](const Step& s, ScenarioContext& ctx) {
                // A non-zero result means the host had no such contact to delete.
                if (Host::get().call(host::names::kDeleteContact, ctx.contact(arg(s, 0, "contact")), 0) != 0)
                    throw StepError("no such contact");
            });
    addStep("setting", "setting CONTACT MODULE KEY byte|word|dword|text VALUE   write through DB/Contact/WriteSetting",
            [](const Step& s, ScenarioContext& ctx) {
                const auto c = ctx.contact(arg(s, 0, "contact"));
                const std::string& module = arg(s, 1, "module");
                const std::string& key = arg(s, 2, "key");
                const std::string& type = arg(s, 3, "type");
                const std::string& value = arg(s, 4, "value");
                // The module and key point into the step's own strings, which outlive the call.
                host::SettingWrite w{module.c_str(), key.c_str(), {}};
                if (type == "byte") {
                    w.value.type = host::kTypeByte;
                    // Numbers are cast to the setting's width, so they wrap: byte 300 is written
                    // as 44.
                    w.value.byteValue = static_cast<std::uint8_t>(number(value, "value"));
                } else if (type == "word") {
                    w.value.type = host::kTypeWord;
                    w.value.wordValue = static_cast<std::uint16_t>(number(value, "value"));
                } else if (type == "dword") {
                    w.value.type = host::kTypeDword;
                    w.value.dwordValue = static_cast<std::uint32_t>(number(value, "value"));
                } else if (type == "text") {
                    w.value.type = host::kTypeText;
                    w.value.text = const_cast<char*>(value.c_str());
                } else {
                    throw StepError("unknown type '" + type + "'");
                }
                // A non-zero result means the host refused the write.
                if (Host::get().call(host::names::kWriteSetting, c, &w) != 0) throw StepError("write refused");
            });
    addStep("raise", "raise EVENT [W] [L]      raise an event (W, L: numbers, @contact or text)",
            [](const Step& s, ScenarioContext& ctx) {
                std::vector<std::string> keep;
                // Room for both parameters, so the pointer into the first kept word stays valid
                // when the second is added.
                keep.reserve(2);
                const int n = Host::get().raise(arg(s, 0, "event"), param(s, 1, ctx, keep), param(s, 2, ctx, keep));
                ctx.say("  " + std::to_string(n) + " hook(s) called");
            });
    addStep("call", "call SERVICE [W] [L]     call a service (W, L: numbers, @contact or text)",
            [](const Step& s, ScenarioContext& ctx) {
                std::vector<std::string> keep;
                keep.reserve(2);
                const auto r = Host::get().call(arg(s, 0, "service"), param(s, 1, ctx, keep), param(s, 2, ctx, keep));
                // A missing service is shown in the transcript and also fails the step.
                ctx.say(r == host::kServiceNotFound ? "  service not found" : "  result " + std::to_string(r));
                if (r == host::kServiceNotFound) throw StepError("service not found: " + s.args[0]);
            });
    addStep("menu", "menu \"TEXT\" [CONTACT]    choose a main-menu (or, with a contact, contact-menu) item",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& text = arg(s, 0, "menu text");
                // Any second argument selects the contact menu and names the contact.
                const bool contactMenu = s.args.size() > 1;
                const auto& items = contactMenu ? Host::get().records().contactMenu : Host::get().records().mainMenu;
                // The first item whose text matches exactly and that has a service is chosen.
                for (const auto& m : items)
                    if (m.text && *m.text == text && m.service) {
                        // The service name is copied first, since the call may add menu items and
                        // move the records.
                        const std::string service = *m.service;
                        const host::Contact c = contactMenu ? ctx.contact(s.args[1]) : 0;
                        Host::get().call(service, c, 0);
                        return;
                    }
                throw StepError("no menu item \"" + text + "\"");
            });
    addStep("answer", "answer message-box N | open-file PATH|cancel | folder PATH|cancel|nopath",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& what = arg(s, 0, "what to answer");
                const std::string& with = arg(s, 1, "the answer");
                // Each answer is queued for the next dialog of its kind. An open-file path goes
                // through `outPath`, and "cancel" is queued as nullopt.
                if (what == "message-box")
                    answers().messageBox.push_back(static_cast<int>(number(with, "result")));
                else if (what == "open-file")
                    answers().openFile.push_back(with == "cancel" ? std::nullopt
                                                                  : std::optional<std::string>(ctx.outPath(with)));
                else if (what == "folder")
                    answers().folder.push_back(with == "cancel"   ? std::nullopt
                                               : with == "nopath" ? std::optional<std::string>("")
                                                                  : std::optional<std::string>(with));
                else
                    throw StepError("cannot answer '" + what + "'");
                ctx.say("  the next " + what + " is answered: " +
                        (what == "open-file" && with != "cancel" ? ctx.outPath(with) : with));
            });
    addStep("clock", "clock YYYY-MM-DD HH:MM:SS  set the local time that the plug-ins see",
            [](const Step& s, ScenarioContext&) {
                LocalTime t;
                // The date and the time must each yield three numbers.
                if (std::sscanf(arg(s, 0, "date").c_str(), "%d-%d-%d", &t.year, &t.month, &t.day) != 3 ||
                    std::sscanf(arg(s, 1, "time").c_str(), "%d:%d:%d", &t.hour, &t.minute, &t.second) != 3)
                    throw StepError("expected a date and a time");
                answers().clock = t;
            });
    addStep("profile", "profile FOLDER            the folder that DB/GetProfilePath answers",
            [](const Step& s, ScenarioContext& ctx) {
                // A client's profile folder always exists.
                config().profileFolder = ctx.outPath(arg(s, 0, "folder"));
                // Only the last folder level is created; a folder that already exists makes the
                // call fail, and the failure is ignored.
                CreateDirectoryA(config().profileFolder.c_str(), nullptr);
            });
    addStep("time-offset", "time-offset SECONDS      what DB/Time/TimestampToLocal adds",
            [](const Step& s, ScenarioContext&) { config().timeOffsetSeconds = static_cast<long>(number(arg(s, 0, "seconds"), "seconds")); });
    addStep("translate", "translate \"ENGLISH\" \"TRANSLATION\"   add a language-pack entry",
            [](const Step& s, ScenarioContext&) { langPack().add(arg(s, 0, "English text"), arg(s, 1, "translation")); });
    addStep("langpack", "langpack FILE            load a language-pack file",
            [](const Step& s, ScenarioContext& ctx) {
                // A file that cannot be read fails the step.
                if (!langPack().loadFile(ctx.outPath(arg(s, 0, "file")))) throw StepError("cannot read " + s.args[0]);
            });
    addStep("echo", "echo TEXT...             print a line in the transcript",
            [](const Step&, ScenarioContext&) {});  // the transcript shows it as a heading
    addStep("dump", "dump [FILE]              write the host's state as JSON (to stdout without a file)",
            [](const Step& s, ScenarioContext& ctx) {
                JsonWriter out;
                Host::get().dump(out);
                // Without a file, the JSON goes straight to the transcript and is not counted as a
                // line said.
                if (s.args.empty()) {
                    if (ctx.transcript) *ctx.transcript << out.str() << "\n";
                    return;
                }
                const std::string path = ctx.outPath(s.args[0]);
                std::ofstream f(path, std::ios::binary);
                // A stream that fails to open or write makes the step fail.
                if (!(f << out.str() << "\n")) throw StepError("cannot write " + path);
                ctx.say("  host state written to " + path);
            });
}

void registerAllSteps() {
    // Registration happens once; later calls return at once.
    static bool done = false;
    if (done) return;
    done = true;
    registerCoreSteps();
    registerAvatarSteps();
    registerIcqSteps();
    registerWindowSteps();
    registerFileSteps();
    registerViewerSteps();
    registerExploreSteps();
}

}  // namespace sandbox
