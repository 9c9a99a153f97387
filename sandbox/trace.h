// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What happened while an explored program ran, in one order across threads:
// the protocols' jobs and what the plug-ins did inside each (index entries,
// the Avatar flag, avatar requests and their answers, popups, sounds, files
// deleted), the client's own acts (Apply on the options page, a contact's
// deletion, a viewer listed in the window list, Unload; the options around
// every Apply). Every record
// carries a moment from one counter, so that "before" and "after" are exact
// where tick counts are equal. The explorer's judge (judge.cpp) computes
// from it what the program must have left behind.
//
// Recording is off until a program begins (explore-begin): the other tests
// and the benchmarks pay nothing for it.
#pragma once

#include <string>
#include <vector>

#include "sandbox/host_words.h"

namespace sandbox {

using Moment = long long;
Moment nextMoment();

// A piece of work of a protocol: on its own thread, or on the caller's when
// the protocol has none.
struct TraceJob {
    int id = 0;
    unsigned long beginTick = 0, endTick = 0;
    std::string kind;  // "avatar", "status" or "own status"
    Contact contact = 0;
    int result = 0;      // an avatar acknowledgement's result
    std::string source;  // an avatar acknowledgement's file; "" without one
    Moment begin = 0, end = 0;  // end 0 while it runs
};

inline TraceJob traceJobOf(std::string kind, Contact contact, int result, std::string source = {}) {
    TraceJob j;
    j.kind = std::move(kind);
    j.contact = contact;
    j.result = result;
    j.source = std::move(source);
    return j;
}

// The options that decide what an arrival leaves behind, as the database
// holds them at one moment (defaults where a setting is missing).
struct TraceOptions {
    Moment at = 0;
    bool history = true, duplicates = false, popups = true;
    int notify = 0;  // 0: when the fetch is queued, 1: when the avatar is loaded
    int format = 0;
    std::string folder;  // the history folder, ending with a backslash
    bool applying = false;  // read as an Apply began: the record after it is that Apply's outcome
    bool operator==(const TraceOptions& o) const {
        return history == o.history && duplicates == o.duplicates && popups == o.popups && notify == o.notify &&
               format == o.format && folder == o.folder;
    }
};

struct TraceEvent {
    enum Kind {
        Entry,          // an index entry written: contact, text (name), value (digest)
        FlagSet,        // the Avatar flag written
        FlagDeleted,    // the Avatar flag deleted (flag: it was there)
        Request,        // "/GetAvatarInformation": number (answer), flag (the Avatar flag was set)
        Popup,          // "PopUp/AddPopUpEx": contact, text
        Sound,          // "Skin/Sounds/Play": text
        FileDeleted,    // a plug-in's DeleteFileA that succeeded: text (path)
        ViewerListed,   // "Utils/AddToWindowList": contact, window, text (the history folder then)
        ViewerUnlisted, // "Utils/RemoveFromWindowList": window
        DeletionBegin,  // "DB/Contact/DeleteContact" before its event: contact, text (protocol), value (folder)
        DeletionEnd,    // ... after the contact's removal
        UnloadBegin,    // a plug-in's Unload: text (its name)
        UnloadEnd,      // ... when it returned; flag: its module stayed loaded
    };
    Kind kind = Entry;
    Moment at = 0;
    unsigned long tick = 0;
    int job = 0;  // the protocol job of the thread, 0 for none
    unsigned long thread = 0;
    Contact contact = 0;
    std::string text, value;
    long long number = 0;
    bool flag = false;
    void* window = nullptr;
};

// A step of the scenario, by its line, and how long the interface thread
// (which runs the steps) waited inside the plug-ins meanwhile: on a share,
// in a plug-in's own waits, in a message a plug-in sent to another thread
// (never at a gate a test closed).
struct TraceStep {
    int line = 0;
    std::string name;
    Moment begin = 0, end = 0;
    unsigned long beginTick = 0, endTick = 0;
    unsigned long waited = 0;
    unsigned long longest = 0;  // the longest single wait, and what it was
    std::string longestWhat;
};

struct Trace {
    bool on = false;
    std::vector<TraceStep> steps;
    std::vector<TraceJob> jobs;
    std::vector<TraceEvent> events;
    std::vector<TraceOptions> options;  // at the start, and around every Apply
};

// The record, guarded by the host's lock.
Trace& trace();
bool tracing();  // cheap: whether a program records
void startTrace();
// The options as the database holds them now (the host's lock held or not).
TraceOptions optionsNow();
// Records them, as an Apply begins or once it has ended.
void traceOptions(bool applyBegins);

// Records an event of `kind` on this thread now (nothing while not
// tracing); `fill` sets its other fields.
template <class Fill>
void traceEvent(TraceEvent::Kind kind, Fill fill);
void addTraceEvent(TraceEvent e);
int currentJob();
void traceStep(int line, const std::string& name, Moment begin, unsigned long beginTick);
// The thread that runs the program's steps (the one that began it).
bool onInterfaceThread();
// A plug-in's call made the interface thread wait `milliseconds` for
// `what`: counted for the step that runs, unless it came about inside one
// of the plug-in's own dialogs (a viewer, an options page: what the user
// opened and waits for).
void noteInterfaceWait(unsigned long milliseconds, const char* what);
// While one is alive, the interface thread is inside a plug-in's dialog.
class InsideDialog {
public:
    InsideDialog();
    ~InsideDialog();
    InsideDialog(const InsideDialog&) = delete;
    InsideDialog& operator=(const InsideDialog&) = delete;
};
// What the interface thread waited so far in the step that runs.
unsigned long interfaceWaitedInStep();
// The lines of the steps during which a protocol job ran.
std::vector<int> stepsOverlappingJobs();

// The span of one protocol job on this thread: its record, and the number
// that what happens inside it carries.
class JobScope {
public:
    explicit JobScope(TraceJob job);
    ~JobScope();
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

private:
    int id_ = 0;
    int outer_ = 0;
};

template <class Fill>
void traceEvent(TraceEvent::Kind kind, Fill fill) {
    if (!tracing()) return;
    TraceEvent e;
    e.kind = kind;
    fill(e);
    addTraceEvent(std::move(e));
}

// The plug-in's module stayed mapped after its last Unload (it kept itself
// loaded): the flag of that UnloadEnd.
void traceKeptLoaded(const std::string& plugin);

}  // namespace sandbox
