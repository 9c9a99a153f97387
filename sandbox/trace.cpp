// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/trace.h"

#include <windows.h>

#include <atomic>

#include "sandbox/host.h"
#include "sandbox/services.h"
#include "tests/facetrove_option_table.h"

namespace sandbox {
namespace {

// One counter serves all threads. nextMoment pre-increments, so the first moment is 1 and 0 stays
// free to mean "not yet", such as a running job's end.
std::atomic<Moment> g_moment{0};
std::atomic<bool> g_on{false};
// Job ids start at 1 the same way, and 0 means no job.
std::atomic<int> g_nextJob{0};
std::atomic<unsigned long> g_interfaceThread{0};
// Per thread, the id of the job this thread is inside; JobScope restores the outer id when jobs
// nest.
thread_local int t_job = 0;
// What the interface thread waited during the step that runs.
unsigned long t_waited = 0, t_longest = 0;
// The count of live InsideDialog objects; while it is above 0, the interface thread's waits are
// not counted.
int t_insideDialog = 0;
std::string t_longestWhat;

constexpr char kHistoryFolderName[] = "Avatars History";

// A linear search of the option table; an unknown key defaults to 0.
long long optionDefault(const char* key) {
    for (const auto& o : facetrove_options::kOptions)
        if (std::string(o.key) == key) return o.byDefault;
    return 0;
}

long long optionNumber(const Database& db, const char* key) {
    return db.number(0, facetrove_options::kModule, key).value_or(optionDefault(key));
}

}  // namespace

Moment nextMoment() { return ++g_moment; }

Trace& trace() {
    static Trace t;
    static const HostPart part("trace", [] {
        g_on = false;
        // On the host's reset, recording stops and the record is emptied.
        t = Trace();
    });
    return t;
}

bool tracing() { return g_on.load(std::memory_order_relaxed); }

TraceOptions optionsNow() {
    HostLock lock(hostMutex());
    const Database& db = Host::get().db();
    TraceOptions o;
    o.at = nextMoment();
    o.history = optionNumber(db, "Avatars_History") != 0;
    o.duplicates = optionNumber(db, "Duplicated") != 0;
    o.popups = optionNumber(db, "Popup_Enable") != 0;
    o.notify = static_cast<int>(optionNumber(db, "Popup_Notify"));
    o.format = static_cast<int>(optionNumber(db, "Compression"));
    if (auto stored = db.text(0, facetrove_options::kModule, "History_Folder"))
        o.folder = *stored;
    else
        o.folder = config().profileFolder + "\\" + kHistoryFolderName + "\\";
    return o;
}

void startTrace() {
    trace();
    // Whichever thread begins the program becomes the interface thread for every later
    // onInterfaceThread check.
    g_interfaceThread = GetCurrentThreadId();
    {
        HostLock lock(hostMutex());
        trace() = Trace();
        trace().on = true;
    }
    // tracing() turns true only after the fresh record is on, so no event is built for the old
    // one.
    g_on = true;
    // The options in force at the start become the first entry of the record's options.
    const TraceOptions o = optionsNow();
    HostLock lock(hostMutex());
    trace().options.push_back(o);
}

void traceOptions(bool applyBegins) {
    if (!tracing()) return;
    TraceOptions o = optionsNow();
    o.applying = applyBegins;
    HostLock lock(hostMutex());
    trace().options.push_back(o);
}

int currentJob() { return t_job; }

bool onInterfaceThread() { return tracing() && GetCurrentThreadId() == g_interfaceThread.load(); }

InsideDialog::InsideDialog() { ++t_insideDialog; }
InsideDialog::~InsideDialog() { --t_insideDialog; }

void noteInterfaceWait(unsigned long milliseconds, const char* what) {
    // Waits off the interface thread, or inside a plug-in's dialog, are dropped.
    if (!onInterfaceThread() || t_insideDialog > 0) return;
    t_waited += milliseconds;
    if (milliseconds > t_longest) {
        t_longest = milliseconds;
        t_longestWhat = what;
    }
}

unsigned long interfaceWaitedInStep() { return t_waited; }

void traceStep(int line, const std::string& name, Moment begin, unsigned long beginTick) {
    TraceStep s;
    s.line = line;
    s.name = name;
    s.begin = begin;
    s.beginTick = beginTick;
    s.endTick = GetTickCount();
    s.waited = t_waited;
    s.longest = t_longest;
    s.longestWhat = t_longestWhat;
    // Reset once copied, so the next step's wait counts from zero.
    t_waited = t_longest = 0;
    t_longestWhat.clear();
    HostLock lock(hostMutex());
    s.end = nextMoment();
    if (trace().on) trace().steps.push_back(std::move(s));
}

std::vector<int> stepsOverlappingJobs() {
    HostLock lock(hostMutex());
    std::vector<int> lines;
    for (const TraceStep& s : trace().steps)
        for (const TraceJob& j : trace().jobs)
            if (j.begin < s.end && (j.end == 0 || j.end > s.begin)) {
                lines.push_back(s.line);
                break;
            }
    return lines;
}

void addTraceEvent(TraceEvent e) {
    HostLock lock(hostMutex());
    Trace& t = trace();
    if (!t.on) return;
    // The moment is drawn under the same lock as the push, so events stay in moment order.
    e.at = nextMoment();
    e.tick = GetTickCount();
    e.job = t_job;
    e.thread = GetCurrentThreadId();
    t.events.push_back(std::move(e));
}

// outer_ is saved even when not tracing; id_ then stays 0 and the destructor does nothing.
JobScope::JobScope(TraceJob job) : outer_(t_job) {
    if (!tracing()) return;
    id_ = ++g_nextJob;
    job.id = id_;
    job.beginTick = GetTickCount();
    HostLock lock(hostMutex());
    job.begin = nextMoment();
    trace().jobs.push_back(std::move(job));
    t_job = id_;
}

JobScope::~JobScope() {
    if (!id_) return;
    t_job = outer_;
    HostLock lock(hostMutex());
    // The search starts from the newest job, where a just-ended job usually lies.
    for (auto it = trace().jobs.rbegin(); it != trace().jobs.rend(); ++it)
        if (it->id == id_) {
            it->end = nextMoment();
            it->endTick = GetTickCount();
            break;
        }
}

void traceKeptLoaded(const std::string& plugin) {
    HostLock lock(hostMutex());
    auto& events = trace().events;
    // Only the latest UnloadEnd of that plug-in is flagged; if there is none, nothing changes.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->kind == TraceEvent::UnloadEnd && it->text == plugin) {
            it->flag = true;
            return;
        }
}

}  // namespace sandbox
