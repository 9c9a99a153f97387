// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/judge.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "host/host_records.h"
#include "sandbox/host.h"

namespace sandbox {
namespace {

constexpr Moment kNever = std::numeric_limits<Moment>::max();
constexpr char kPluginName[] = "Facetrove";
constexpr char kChangeSound[] = "AvatarChangedSound";
constexpr char kChanged[] = "Avatar changed";
constexpr char kRemoved[] = "Avatar removed";
// Unload's wait for the threads inside (10 s), less what the clock may lose.
constexpr unsigned long kUnloadWaitsMs = 9500;

// What the plug-in may have read at a job's start: the options as they
// stood when it began, and those of every Apply that was in flight or
// happened before it ended.
std::vector<TraceOptions> optionsDuring(const std::vector<TraceOptions>& all, Moment begin, Moment end) {
    std::vector<TraceOptions> c;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool standing = all[i].at <= begin && (i + 1 == all.size() || all[i + 1].at > begin);
        if (!standing && !(all[i].at > begin && all[i].at <= end)) continue;
        c.push_back(all[i]);
        if (all[i].applying && i + 1 < all.size()) c.push_back(all[i + 1]);
    }
    return c;
}

template <class F>
bool always(const std::vector<TraceOptions>& c, F f) {
    return std::all_of(c.begin(), c.end(), f);
}
template <class F>
bool possibly(const std::vector<TraceOptions>& c, F f) {
    return std::any_of(c.begin(), c.end(), f);
}

bool hasFolder(const std::vector<TraceOptions>& c, const std::string& folder) {
    return possibly(c, [&](const TraceOptions& o) { return lower(o.folder) == lower(folder); });
}

struct Range {
    int min = 0, max = 0;
    void add(bool surely, bool maybe) {
        if (surely) ++min;
        if (surely || maybe) ++max;
    }
    bool holds(int n) const { return n >= min && n <= max; }
    std::string text() const { return min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max); }
};

struct Deletion {
    Moment begin = kNever, end = kNever;
    std::string part;    // the contact's folder under a history folder
    std::string folder;  // the history folder of the moment
};

// One arrival: an avatar acknowledgement that reports a fetched file.
struct Arrival {
    const TraceJob* job = nullptr;
    Moment end = kNever;  // kNever while it is still inside
    std::string part;
    std::string digest;
    std::vector<TraceOptions> options;
    bool surelyAdmitted = false, maybeAdmitted = true;
    // What became of it.
    const TraceEvent* entry = nullptr;
    std::string folder;  // the history folder its file is (or was) in
    std::string path;
    Moment gone = kNever;  // when its file was deleted
    const TraceEvent* goneBy = nullptr;
};

class Judge {
public:
    Judge(const Exploration& e, const DiskView& disk) : e_(e), disk_(disk) {
        HostLock lock(hostMutex());
        trace_ = trace();
    }

    std::vector<std::string> run() {
        unloading();
        contacts();
        arrivals();
        unloadWaited();
        storedFiles();
        arrivalOutcomes();
        filesOnDisk();
        foldersOnDisk();
        notifications();
        viewers();
        return findings_;
    }

private:
    void find(const std::string& what) { findings_.push_back(what); }

    static Moment endOf(const TraceJob& j) { return j.end ? j.end : kNever; }

    void unloading() {
        for (const TraceEvent& ev : trace_.events) {
            if (ev.text != kPluginName) continue;
            if (ev.kind == TraceEvent::UnloadBegin && ev.at < unload_.begin) {
                unload_.begin = ev.at;
                unload_.beginTick = ev.tick;
            }
            if (ev.kind == TraceEvent::UnloadEnd && ev.at < unload_.end) {
                unload_.end = ev.at;
                unload_.endTick = ev.tick;
                unload_.keptLoaded = ev.flag;
            }
        }
    }

    // Unload waits for the threads inside the plug-in up to its bound
    // (10 s): it returns before that only once they are out. An arrival that
    // wrote its Avatar flag before Unload began was inside until it ended.
    void unloadWaited() {
        if (unload_.end == kNever) return;
        const unsigned long took = unload_.endTick - unload_.beginTick;
        if (took >= kUnloadWaitsMs) return;
        for (const Arrival& a : arrivals_) {
            if (a.end <= unload_.end) continue;
            const bool inside = std::any_of(trace_.events.begin(), trace_.events.end(), [&](const TraceEvent& ev) {
                return ev.job == a.job->id && ev.kind == TraceEvent::FlagSet && ev.at < unload_.begin;
            });
            if (inside)
                find("Unload returned after " + std::to_string(took) + " ms while " + jobName(*a.job) +
                     " was still inside the plug-in (it waits for such a thread up to 10 s)");
        }
    }

    // Whether a job may have been left behind by Unload (which gave up
    // waiting and kept the module): it then makes no more host calls.
    bool abandoned(Moment end) const { return unload_.keptLoaded && end > unload_.end; }

    void contacts() {
        std::vector<ContactHandle> all;
        {
            HostLock lock(hostMutex());
            all = Host::get().db().contacts();
        }
        for (ContactHandle handle : all) {
            const auto c = static_cast<host::Contact>(handle);
            const std::string part = contactPart(c);
            live_[c] = part;
            if (!part.empty()) byPart_[lower(part)] = c;
        }
        for (const TraceEvent& ev : trace_.events) {
            if (ev.kind == TraceEvent::DeletionBegin) {
                Deletion& d = deleted_[ev.contact];
                d.begin = ev.at;
                d.part = contactPartOn(ev.text, ev.contact);
                d.folder = ev.value;
                if (!d.part.empty() && !live_.count(ev.contact)) byPart_[lower(d.part)] = ev.contact;
            } else if (ev.kind == TraceEvent::DeletionEnd) {
                deleted_[ev.contact].end = ev.at;
            }
        }
    }

    std::string partOf(host::Contact c) const {
        auto l = live_.find(c);
        if (l != live_.end()) return l->second;
        auto d = deleted_.find(c);
        return d != deleted_.end() ? d->second.part : std::string();
    }

    const Deletion* deletionOf(host::Contact c) const {
        auto d = deleted_.find(c);
        return d != deleted_.end() && !live_.count(c) ? &d->second : nullptr;
    }

    std::string digestOfSource(const std::string& source) {
        const std::string key = lower(source);
        auto cached = digests_.find(key);
        if (cached != digests_.end()) return cached->second;
        std::string bytes, digest = "(no picture)";
        const std::string prefix = lower(e_.root + "\\");
        if (key.compare(0, prefix.size(), prefix) == 0) {
            auto p = e_.pictures.find(key.substr(prefix.size()));
            if (p != e_.pictures.end()) digest = digestText(p->second);
        }
        return digests_[key] = digest;
    }

    void arrivals() {
        for (const TraceJob& j : trace_.jobs) {
            if (j.kind != "avatar" || j.result != 0 || j.source.empty()) continue;
            Arrival a;
            a.job = &j;
            a.end = endOf(j);
            a.part = partOf(j.contact);
            a.digest = digestOfSource(j.source);
            a.options = optionsDuring(trace_.options, j.begin, a.end);
            a.maybeAdmitted = j.begin < unload_.begin;
            a.surelyAdmitted = a.end < unload_.begin;
            for (const TraceEvent& ev : trace_.events) {
                if (ev.job != j.id) continue;
                if (ev.kind == TraceEvent::FlagSet && ev.at < unload_.begin) a.surelyAdmitted = true;
                if (ev.kind == TraceEvent::Entry && ev.contact == j.contact) {
                    if (a.entry)
                        find("an arrival for " + a.part + " wrote two index entries: " + a.entry->text + ", " + ev.text);
                    else
                        a.entry = &ev;
                }
            }
            arrivals_.push_back(a);
        }
    }

    bool onDisk(const std::string& path) const {
        for (const HistoryFile& f : disk_.files)
            if (lower(f.historyFolder + f.contactPart + "\\" + f.name) == path) return true;
        return false;
    }

    const TraceEvent* deletedAfter(const std::string& path, Moment at) const {
        for (const TraceEvent& ev : trace_.events)
            if (ev.kind == TraceEvent::FileDeleted && ev.at > at && lower(ev.text) == path) return &ev;
        return nullptr;
    }

    // Where each stored picture's file is, or when it went and by whom. A
    // name may serve again once its file is deleted: a file on disk is the
    // one of the last arrival that stored that path, and no deletion came
    // after its entry.
    void storedFiles() {
        std::vector<Arrival*> order;
        for (Arrival& a : arrivals_)
            if (a.entry && !a.part.empty()) order.push_back(&a);
        std::sort(order.begin(), order.end(), [](const Arrival* x, const Arrival* y) { return x->entry->at > y->entry->at; });
        std::set<std::string> taken;
        for (Arrival* a : order) {
            if (a->entry->value != a->digest)
                find("an index entry of " + a->part + " that is not its picture's digest: " + a->entry->text);
            const TraceEvent* deletion = nullptr;
            std::string deletedPath, deletedFolder;
            const Deletion* contactGone = deletionOf(a->job->contact);
            for (const TraceOptions& o : a->options) {
                const std::string path = lower(o.folder + a->part + "\\" + a->entry->text);
                const TraceEvent* d = deletedAfter(path, a->entry->at);
                // Once its contact's deletion has begun, the cleanup may take
                // the file between its writing and its entry (the arrival
                // held in between).
                if (!d && contactGone && contactGone->begin < a->entry->at)
                    d = deletedAfter(path, std::max(contactGone->begin, a->job->begin));
                if (!d && onDisk(path) && !taken.count(path)) {
                    a->folder = o.folder;
                    a->path = path;
                    taken.insert(path);
                    break;
                }
                if (d && !deletion) {
                    deletion = d;
                    deletedPath = path;
                    deletedFolder = o.folder;
                }
            }
            if (a->path.empty() && deletion) {
                a->folder = deletedFolder;
                a->path = deletedPath;
                a->gone = deletion->at;
                a->goneBy = deletion;
                // An arrival removes its own file when its contact's deletion
                // began meanwhile; no other protocol's work deletes files.
                if (deletion->job != 0 && !(contactGone && contactGone->begin < deletion->at))
                    find("a stored picture of " + a->part + " was deleted by a protocol's thread: " + a->path);
            }
            if (a->path.empty()) {
                find("a stored picture of " + a->part + " is gone, and nothing deleted it: " + a->entry->text);
                continue;
            }
            if (a->gone == kNever) stored_[a->path] = a;
        }
    }

    // Another arrival's copy of the same picture, in `folder`, that stood
    // (or was being stored) at some moment between `begin` and `end`.
    bool copyDuring(const Arrival& a, Moment begin, Moment end, bool surely) const {
        for (const Arrival& b : arrivals_) {
            if (&b == &a || !b.entry || b.path.empty() || b.job->contact != a.job->contact || b.digest != a.digest)
                continue;
            if (surely) {
                if (lower(b.folder) == lower(a.folder) && b.entry->at < begin && b.gone > end) return true;
            } else if (hasFolder(a.options, b.folder) && b.job->begin < end && b.gone > begin) {
                return true;
            }
        }
        return false;
    }

    void arrivalOutcomes() {
        for (const Arrival& a : arrivals_) {
            const Deletion* deletion = deletionOf(a.job->contact);
            const std::string what = "an arrival of " + a.job->source + " for " + (a.part.empty() ? "a contact without a folder" : a.part);
            if (a.entry) {
                if (always(a.options, [](const TraceOptions& o) { return !o.history; }))
                    find(what + " stored it with the history off");
                if (!a.maybeAdmitted) find(what + " stored it though it came after Unload began");
                if (!a.path.empty() && always(a.options, [](const TraceOptions& o) { return o.duplicates; }) &&
                    copyDuring(a, a.job->begin, a.end, true))
                    find(what + " stored it again while a copy stood, duplicates skipped: " + a.path);
                continue;
            }
            const bool mustStore = a.surelyAdmitted && !a.part.empty() &&
                                   always(a.options, [](const TraceOptions& o) { return o.history; }) &&
                                   !(deletion && deletion->begin < a.end) && !abandoned(a.end) &&
                                   !(possibly(a.options, [](const TraceOptions& o) { return o.duplicates; }) &&
                                     copyDuring(a, a.job->begin, a.end, false));
            if (mustStore) find(what + " stored nothing, though nothing excused it");
        }
    }

    void filesOnDisk() {
        for (const HistoryFile& f : disk_.files) {
            const std::string path = f.historyFolder + f.contactPart + "\\" + f.name;
            auto c = byPart_.find(lower(f.contactPart));
            if (c == byPart_.end()) {
                find("a history file of no contact: " + path);
                continue;
            }
            const Deletion* deletion = deletionOf(c->second);
            if (deletion && lower(deletion->folder) == lower(f.historyFolder))
                find("a history file of a deleted contact is left: " + path);
            else if (!stored_.count(lower(path)))
                find("a history file that no arrival stored: " + path);
        }
    }

    void foldersOnDisk() {
        for (const ContactFolderSeen& f : disk_.folders) {
            const std::string path = f.historyFolder + f.contactPart + "\\";
            auto c = byPart_.find(lower(f.contactPart));
            if (c == byPart_.end()) {
                find("a contact folder of no contact: " + path);
                continue;
            }
            const Deletion* deletion = deletionOf(c->second);
            if (deletion && lower(deletion->folder) == lower(f.historyFolder)) {
                find("the folder of a deleted contact is left: " + path);
                continue;
            }
            const bool made = std::any_of(arrivals_.begin(), arrivals_.end(), [&](const Arrival& a) {
                return a.job->contact == c->second && a.maybeAdmitted && hasFolder(a.options, f.historyFolder) &&
                       possibly(a.options, [](const TraceOptions& o) { return o.history; }) &&
                       !(deletion && a.job->begin > deletion->begin);
            });
            if (!made) find("a contact folder that no arrival made: " + path);
        }
    }

    // The Avatar flag of `contact` stayed as `at` found it until `until`,
    // but for what job `job` did itself.
    bool flagSteady(host::Contact contact, int job, Moment at, Moment until) const {
        return std::none_of(trace_.events.begin(), trace_.events.end(), [&](const TraceEvent& ev) {
            return (ev.kind == TraceEvent::FlagSet || ev.kind == TraceEvent::FlagDeleted) && ev.contact == contact &&
                   ev.job != job && ev.at > at && ev.at <= until;
        });
    }

    void notifications() {
        for (const TraceJob& j : trace_.jobs) {
            const Moment end = endOf(j);
            const auto options = optionsDuring(trace_.options, j.begin, end);
            const bool early = always(options, [](const TraceOptions& o) { return o.notify == 0; });
            const bool maybeEarly = possibly(options, [](const TraceOptions& o) { return o.notify == 0; });
            const bool loaded = always(options, [](const TraceOptions& o) { return o.notify == 1; });
            const bool maybeLoaded = possibly(options, [](const TraceOptions& o) { return o.notify == 1; });
            const bool shows = always(options, [](const TraceOptions& o) { return o.popups; });
            const bool mayShow = possibly(options, [](const TraceOptions& o) { return o.popups; });
            // A job that Unload left behind may have stopped anywhere.
            const bool cut = abandoned(end);

            std::map<host::Contact, std::pair<Range, Range>> expected;  // changed, removed
            for (const Arrival& a : arrivals_)
                if (a.job == &j) expected[j.contact].first.add(a.surelyAdmitted && loaded && !cut, a.maybeAdmitted && maybeLoaded);
            for (const TraceEvent& ev : trace_.events) {
                if (ev.job != j.id || ev.kind != TraceEvent::Request) continue;
                auto& [changed, removed] = expected[ev.contact];
                if (ev.number == host::kAvatarWillFetch) changed.add(early && !cut, maybeEarly);
                if (ev.number == host::kAvatarNone) {
                    const bool steady = flagSteady(ev.contact, j.id, ev.at, end);
                    removed.add(steady && ev.flag && !cut, !steady || ev.flag);
                }
            }
            Range sounds;
            int played = 0;
            for (const TraceEvent& ev : trace_.events)
                if (ev.job == j.id && ev.kind == TraceEvent::Sound && ev.text == kChangeSound) ++played;
            for (const auto& [contact, ranges] : expected) {
                sounds.min += ranges.first.min + ranges.second.min;
                sounds.max += ranges.first.max + ranges.second.max;
                const Deletion* deletion = deletionOf(contact);
                // A popup needs the contact's name and protocol.
                const bool surelyShown = shows && !(deletion && deletion->begin < end);
                for (const auto& [text, range] : {std::make_pair(kChanged, ranges.first), std::make_pair(kRemoved, ranges.second)}) {
                    Range popups{surelyShown ? range.min : 0, mayShow ? range.max : 0};
                    int shown = 0;
                    for (const TraceEvent& ev : trace_.events)
                        if (ev.job == j.id && ev.kind == TraceEvent::Popup && ev.contact == contact && ev.text == text) ++shown;
                    if (!popups.holds(shown))
                        find(jobName(j) + ": " + std::to_string(shown) + " \"" + text + "\" popup(s) for " +
                             nameOf(contact) + " where " + popups.text() + " were due");
                }
            }
            for (const TraceEvent& ev : trace_.events)
                if (ev.job == j.id && ev.kind == TraceEvent::Popup && !expected.count(ev.contact))
                    find(jobName(j) + ": a \"" + ev.text + "\" popup for " + nameOf(ev.contact) + ", which it had no news of");
            if (!sounds.holds(played))
                find(jobName(j) + ": the change sound played " + std::to_string(played) + " time(s) where " +
                     sounds.text() + " were due");
        }
    }

    std::string nameOf(host::Contact c) const {
        const std::string part = partOf(c);
        return part.empty() ? "contact " + std::to_string(c) : part;
    }

    std::string jobName(const TraceJob& j) const {
        if (j.kind == "avatar")
            return "the avatar acknowledgement (result " + std::to_string(j.result) + ") for " + nameOf(j.contact);
        if (j.kind == "status") return "the status " + std::to_string(j.result) + " of " + nameOf(j.contact);
        return "the " + j.kind + " acknowledgement";
    }

    // Whether the history folder was `folder` from `from` on: the news of a
    // stored picture adds a line only for a file of the folder of the moment
    // it is handled in.
    bool folderFrom(const std::string& folder, Moment from) const {
        const auto& all = trace_.options;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const bool standing = all[i].at <= from && (i + 1 == all.size() || all[i + 1].at > from);
            if ((standing || all[i].at > from) && lower(all[i].folder) != lower(folder)) return false;
        }
        return true;
    }

    // Every open viewer lists its contact's files of the folder it was
    // opened on, and those stored since while their folder stayed the
    // history folder; news of a picture stored before it opened, or in a
    // folder that was not the history folder when the news came, may or may
    // not have made a line.
    void viewers() {
        for (const auto& [c, part] : live_) {
            HWND viewer = viewerWindow(c);
            if (!viewer) continue;
            const TraceEvent* listed = nullptr;
            for (const TraceEvent& ev : trace_.events)
                if (ev.kind == TraceEvent::ViewerListed && ev.contact == c && ev.window == viewer) listed = &ev;
            if (!listed) {
                find("a viewer of " + part + " is open that never was in the window list");
                continue;
            }
            std::vector<std::string> lines = viewerLines(viewer);
            for (std::size_t i = 1; i < lines.size(); ++i)
                if (timeKey(lines[i]) > timeKey(lines[i - 1]))
                    find("viewer of " + part + ": \"" + lines[i] + "\" below the older \"" + lines[i - 1] + "\"");
            // One line per file name, whatever folders hold it: required
            // where a file of that name is in the folder scanned or was
            // stored since, allowed where one was stored before.
            std::map<std::string, std::pair<std::string, int>> byName;  // lower-case name -> line, 2 required / 1 allowed
            for (const HistoryFile& f : disk_.files) {
                if (lower(f.contactPart) != lower(part) || f.name.size() <= 4) continue;
                const std::string path = lower(f.historyFolder + f.contactPart + "\\" + f.name);
                auto s = stored_.find(path);
                const bool news = s != stored_.end() && s->second->entry->at > listed->at;
                const bool scanned = !news && lower(f.historyFolder) == lower(listed->text);
                const bool told = news && folderFrom(f.historyFolder, s->second->entry->at);
                const std::string text = f.name.substr(0, f.name.size() - 4);
                // The user's "Delete" takes a line whose file is not in the
                // history folder out alone.
                const Moment since = news ? s->second->entry->at : listed->at;
                const bool removed = std::any_of(e_.removedLines.begin(), e_.removedLines.end(), [&](const RemovedLine& r) {
                    return r.contact == c && r.line == text && r.at > since;
                });
                const int weight = (scanned || told) && !removed ? 2 : s != stored_.end() || removed ? 1 : 0;
                auto& entry = byName[lower(f.name)];
                entry.first = text;
                entry.second = std::max(entry.second, weight);
            }
            std::map<std::string, int> required, allowed;  // line -> files
            for (const auto& [name, line] : byName) {
                if (line.second == 2) ++required[line.first];
                if (line.second == 1) ++allowed[line.first];
            }
            std::map<std::string, int> listedLines;
            for (const std::string& l : lines) ++listedLines[l];
            std::string missing, extra;
            for (const auto& [line, n] : required)
                if (listedLines[line] < n) missing += " \"" + line + "\"";
            for (const auto& [line, n] : listedLines)
                if (n > required[line] + allowed[line]) extra += " \"" + line + "\"";
            if (!missing.empty()) find("viewer of " + part + " does not list" + missing);
            if (!extra.empty()) find("viewer of " + part + " lists" + extra + " more often than files stand for them");
        }
        for (const auto& [c, d] : deleted_)
            if (!live_.count(c) && !d.part.empty())
                for (const TraceEvent& ev : trace_.events)
                    if (ev.kind == TraceEvent::ViewerListed && ev.contact == c && IsWindow(static_cast<HWND>(ev.window)) &&
                        IsWindowVisible(static_cast<HWND>(ev.window)) && ev.at < d.begin)
                        find("the viewer of the deleted contact " + d.part + " is still open");
    }

    const Exploration& e_;
    const DiskView& disk_;
    Trace trace_;
    struct {
        Moment begin = kNever, end = kNever;
        unsigned long beginTick = 0, endTick = 0;
        bool keptLoaded = false;
    } unload_;
    std::map<host::Contact, std::string> live_;
    std::map<host::Contact, Deletion> deleted_;
    std::map<std::string, host::Contact> byPart_;  // lower case
    std::map<std::string, std::string> digests_;
    std::vector<Arrival> arrivals_;
    std::map<std::string, const Arrival*> stored_;  // lower-case path -> the arrival that stored it
    std::vector<std::string> findings_;
};

}  // namespace

std::vector<std::string> judgeProgram(const Exploration& e, const DiskView& disk) { return Judge(e, disk).run(); }

}  // namespace sandbox
