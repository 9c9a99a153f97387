// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The explorer's check after a program: what is there must be consistent
// (every history file with its index entry and the digest of a picture the
// program wrote, each file's extension its format, every entry with its
// file, nothing under the root but the program's own inputs and history
// folders, the imported events exactly those of the imports, no host error,
// no protocol thread that waited for a busy interface thread), and it must
// be what the program had to leave behind (judge.cpp).
#include "sandbox/explore_check.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "sandbox/gates.h"
#include "sandbox/host.h"
#include "sandbox/judge.h"
#include "sandbox/popups.h"
#include "sandbox/protocols.h"
#include "sandbox/scenario.h"
#include "sandbox/system_calls.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace {

// A protocol's piece of work that runs this long, not counting gates that a
// program closed on purpose, while the interface thread was busy, waited
// for that thread.
constexpr unsigned long kBlockedMs = 1000;
// How long the interface thread may wait inside the plug-ins in one step.
constexpr unsigned long kInterfaceBoundMs = 250;

class Checker {
public:
    explicit Checker(const Exploration& e) : e_(e) {}

    std::vector<std::string> run() {
        // What the interface thread still has to do (a viewer's news) is
        // done before anything is looked at.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        hostErrors();
        walk(e_.root + "\\", "");
        pictures();
        historyFiles();
        indexEntries();
        imports();
        blockedThreads();
        interfaceWaits();
        workingFolder();
        for (const std::string& f : judgeProgram(e_, disk_)) find(f);
        return findings_;
    }

private:
    void find(const std::string& what) { findings_.push_back(what); }

    void hostErrors() {
        HostLock lock(hostMutex());
        for (const auto& error : Host::get().records().hostErrors) find("host error: " + error);
    }

    // Everything under the root is an input of the program (a picture, a
    // history, a plug-in's copy) or lies in a history folder: the profile
    // and the folders offered to the folder browser hold only those.
    void walk(const std::string& folder, const std::string& relative) {
        for (const std::string& name : namesIn(folder)) {
            const bool dir = endsWith(name, "\\");
            const std::string rel = relative + name;
            if (!dir) {
                if (!e_.inputs.count(lower(rel))) find("a file outside every history folder: " + rel);
                continue;
            }
            if (name == std::string(kHistoryFolderName) + "\\")
                historyFolder(folder + name);
            else
                walk(folder + name, rel);
        }
    }

    void historyFolder(const std::string& folder) {
        for (const std::string& proto : namesIn(folder)) {
            if (!endsWith(proto, "\\")) {
                find("a file directly in the history folder: " + folder + proto);
                continue;
            }
            for (const std::string& id : namesIn(folder + proto)) {
                if (!endsWith(id, "\\")) {
                    find("a file directly in a protocol folder: " + folder + proto + id);
                    continue;
                }
                const std::string part = proto + id.substr(0, id.size() - 1);
                disk_.folders.push_back({folder, part});
                for (const std::string& file : namesIn(folder + proto + id)) {
                    if (endsWith(file, "\\")) {
                        find("a folder inside a contact folder: " + folder + proto + id + file);
                        continue;
                    }
                    disk_.files.push_back({folder, part, file});
                }
            }
        }
    }

    // The pictures are those the program wrote, whatever else is beside them.
    void pictures() {
        for (const auto& [name, bytes] : e_.pictures) {
            pictureDigests_.insert(digestText(bytes));
            pictureBytes_[bytes] = name.size() >= 3 ? name.substr(name.size() - 3) : name;
        }
    }

    host::Contact liveContact(const std::string& part) {
        if (contacts_.empty()) {
            std::vector<ContactHandle> all;
            {
                HostLock lock(hostMutex());
                all = Host::get().db().contacts();
            }
            for (ContactHandle c : all) {
                const std::string p = contactPart(static_cast<host::Contact>(c));
                if (!p.empty()) contacts_[lower(p)] = static_cast<host::Contact>(c);
            }
        }
        auto it = contacts_.find(lower(part));
        return it == contacts_.end() ? 0 : it->second;
    }

    std::optional<std::string> entry(host::Contact c, const std::string& name) {
        HostLock lock(hostMutex());
        return Host::get().db().text(c, "AvatarsHistory", name);
    }

    // The files of the current history folder. A folder that is no longer
    // the option's is left as it was, and as the index names a file without
    // its folder, an entry of an old folder's file may since name a file of
    // the new one. Whether a file should be there at all is the judge's.
    void historyFiles() {
        const std::string current = lower(currentHistoryFolder());
        for (const HistoryFile& f : disk_.files) {
            if (lower(f.historyFolder) != current) continue;
            const std::string path = f.historyFolder + f.contactPart + "\\" + f.name;
            const host::Contact c = liveContact(f.contactPart);
            if (!c) continue;
            const std::optional<std::string> digest = entry(c, f.name);
            if (!digest) {
                find("a history file without its index entry: " + path);
                continue;
            }
            if (!pictureDigests_.count(*digest)) find("an index entry whose digest is no picture's: " + path);
            // A file of the same name in another history folder (chosen
            // again since) may have written the entry last.
            const bool shared = std::any_of(disk_.files.begin(), disk_.files.end(), [&](const HistoryFile& g) {
                return lower(g.historyFolder) != current && lower(g.contactPart) == lower(f.contactPart) &&
                       lower(g.name) == lower(f.name);
            });
            std::string bytes;
            if (!readBytes(path, &bytes)) {
                find("a history file that cannot be read: " + path);
                continue;
            }
            const std::string extension = lower(f.name.size() >= 3 ? f.name.substr(f.name.size() - 3) : f.name);
            if (e_.library == "pictoforge" || e_.library == "gated") {
                if (formatOf(bytes) != extension)
                    find("a history file whose extension is not its format (" + formatOf(bytes) + "): " + path);
            } else {
                auto it = pictureBytes_.find(bytes);
                if (it == pictureBytes_.end())
                    find("a history file that is no picture's copy: " + path);
                else if (it->second != extension)
                    find("a copy without the picture's extension (" + it->second + "): " + path);
                if (!shared && digestText(bytes) != *digest) find("an index entry whose digest is not its copy's: " + path);
            }
        }
    }

    void indexEntries() {
        std::vector<ContactHandle> all;
        {
            HostLock lock(hostMutex());
            all = Host::get().db().contacts();
        }
        for (ContactHandle handle : all) {
            const auto c = static_cast<host::Contact>(handle);
            const std::string part = contactPart(c);
            std::vector<std::string> names;
            {
                HostLock lock(hostMutex());
                names = Host::get().db().names(handle, "AvatarsHistory");
            }
            for (const std::string& name : names) {
                const bool found = std::any_of(disk_.files.begin(), disk_.files.end(), [&](const HistoryFile& f) {
                    return lower(f.contactPart) == lower(part) && lower(f.name) == lower(name);
                });
                if (!found) find("an index entry without its file: contact " + part + ", " + name);
            }
        }
    }

    // The number after `label` in a box's text, or -1.
    static long long countAfter(const std::string& text, const std::string& label) {
        const auto at = text.find(label);
        long long n = -1;
        if (at != std::string::npos) std::sscanf(text.c_str() + at + label.size(), "%lld", &n);
        return n;
    }

    // The database holds exactly the events of the imports: each import's
    // messages, all of them when it completed, as many as its box says it
    // added when it was cancelled (the first ones), each in its contact.
    // Importing a history again adds its events again.
    void imports() {
        std::map<std::string, std::vector<std::pair<long long, std::int32_t>>> byTag;  // tag -> (k, uin)
        std::vector<ContactHandle> all;
        {
            HostLock lock(hostMutex());
            all = Host::get().db().contacts();
        }
        for (ContactHandle c : all) {
            HostLock lock(hostMutex());
            const Database& db = Host::get().db();
            const std::int32_t uin = static_cast<std::int32_t>(db.number(c, "ICQ Corp", "UIN").value_or(0));
            for (const HistoryEvent& ev : db.events(c)) {
                const std::string text(ev.blob.begin(), std::find(ev.blob.begin(), ev.blob.end(), 0));
                const auto space = text.find(' ');
                long long k = 0;
                if (space == std::string::npos || !parseNumber(text.substr(space + 1), &k)) {
                    find("an event that no import made: \"" + text + "\"");
                    continue;
                }
                byTag[text.substr(0, space)].emplace_back(k, uin);
            }
        }
        std::map<std::string, std::map<long long, int>> expected;  // tag -> k -> times
        std::map<std::string, int> numbers;
        for (const Import& i : e_.imports) {
            long long added = i.records;
            if (i.box.rfind("Import cancelled!", 0) == 0) {
                added = countAfter(i.box, "Events added:");
            } else if (i.box.rfind("Import complete!", 0) != 0) {
                find("import " + i.tag + " ended with the box \"" + i.box + "\"");
                continue;
            }
            for (long long k = 1; k <= added; ++k) ++expected[i.tag][k];
            numbers[i.tag] = i.numbers;
        }
        std::set<std::string> tags;
        for (const auto& [tag, times] : expected) {
            tags.insert(tag);
            std::map<long long, int> got;
            for (const auto& [k, uin] : byTag[tag]) {
                ++got[k];
                if (uin != static_cast<std::int32_t>(1001 + (k - 1) % numbers[tag]))
                    find("import " + tag + ": message " + std::to_string(k) + " in the history of " + std::to_string(uin));
            }
            if (got != times) {
                std::string g, x;
                for (const auto& [k, n] : got) g += " " + std::to_string(k) + "x" + std::to_string(n);
                for (const auto& [k, n] : times) x += " " + std::to_string(k) + "x" + std::to_string(n);
                find("import " + tag + ": the database holds messages" + g + " where the imports added" + x);
            }
        }
        for (const auto& [tag, events] : byTag)
            if (!tags.count(tag) && !events.empty()) find("events of no import: " + tag);
    }

    void blockedThreads() {
        for (const ProtocolJob& job : protocols().jobs()) {
            if (job.netMilliseconds <= kBlockedMs) continue;
            const bool duringBusy = std::any_of(e_.busy.begin(), e_.busy.end(), [&](const Busy& b) {
                return b.from <= job.end && b.to >= job.start;
            });
            if (duringBusy && !gates().libraryClosedBetween(job.start, job.end))
                find("a protocol thread waited " + std::to_string(job.netMilliseconds) +
                     " ms while the interface thread was busy: " + job.what);
        }
    }

    // The interface thread waits for nothing slow inside the plug-ins: in
    // every step but the user's own acts on the plug-ins' windows and menus
    // (a viewer, the options pages, an import, a popup's click action: the
    // user asked and waits for them), the plug-ins' waits there (a share, a
    // wait of their own, a message to another thread) stay within the bound.
    // The client's exit may take, beyond it, the popup service's fade and
    // the time until the threads inside the plug-in when Unload began had
    // left (within Unload's own bounds).
    void interfaceWaits() {
        static const char* const kUsersOwn[] = {"explore-viewer", "explore-apply", "explore-import", "menu",
                                                "explore-click"};
        Trace t;
        {
            HostLock lock(hostMutex());
            t = trace();
        }
        for (const TraceStep& s : t.steps) {
            if (std::any_of(std::begin(kUsersOwn), std::end(kUsersOwn), [&](const char* n) { return s.name == n; }))
                continue;
            unsigned long allowed = kInterfaceBoundMs;
            if (s.name == "shutdown") allowed += unloadAllowance(t);
            if (s.waited > allowed)
                find("the interface thread waited " + std::to_string(s.waited) + " ms inside the plug-ins in the step of "
                     "line " + std::to_string(s.line) + " (" + s.name + "), " + std::to_string(allowed) +
                     " ms at most; its longest wait: " + std::to_string(s.longest) + " ms, " + s.longestWhat);
        }
    }

    // What Unload may wait for: the popups' fade, and the threads that were
    // inside the plug-in when it began (a protocol's, within 10 s; the
    // plug-in's own file threads, within 5 s).
    static unsigned long unloadAllowance(const Trace& t) {
        unsigned long began = 0;
        for (const TraceEvent& ev : t.events)
            if (ev.kind == TraceEvent::UnloadBegin && ev.text == "Facetrove") began = ev.tick;
        if (!began) return 0;
        const unsigned long now = GetTickCount();
        auto until = [&](unsigned long start, unsigned long end) -> unsigned long {
            if (start > began || (end && end <= began)) return 0;
            return (end ? end : now) - began;
        };
        unsigned long protocols = 0, files = 0;
        for (const TraceJob& j : t.jobs) protocols = std::max(protocols, until(j.beginTick, j.endTick));
        for (const PluginThread& p : pluginThreads()) files = std::max(files, until(p.begin, p.end));
        return static_cast<unsigned long>(popups().fadeMilliseconds) + std::min(protocols, 10000ul) +
               std::min(files, 5000ul);
    }

    void workingFolder() {
        if (namesIn(currentDirectory()) != e_.cwdBefore)
            find("the client's working folder changed: " + currentDirectory());
    }

    const Exploration& e_;
    std::vector<std::string> findings_;
    DiskView disk_;
    std::set<std::string> pictureDigests_;
    std::map<std::string, std::string> pictureBytes_;  // bytes -> extension
    std::map<std::string, host::Contact> contacts_;     // "proto\id" in lower case
};

}  // namespace

std::vector<std::string> checkExploration() { return Checker(exploration()).run(); }

}  // namespace sandbox
