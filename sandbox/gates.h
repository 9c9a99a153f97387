// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Gates: named points where work waits until a test opens them, so that a
// plug-in's thread can be caught in the middle of an operation (inside the
// image library's SaveFile, inside a host service) while the client does
// something else: a Unload, a contact's deletion, an Apply.
//
// A gated host service waits at its gate before it runs, on whatever thread
// calls it. The image library's gate is the named event that the gated
// stand-in (Pictoforge built as PICTOFORGE_VARIANT 4) waits on in SaveFile.
// The gate "FindFirstFileA" holds the plug-ins' file searches that find
// nothing (an arrival looking for a free name). The gate "contact-removal"
// holds a contact's deletion after "DB/Contact/Deleted" was raised and
// before the contact goes from the database; "job-end" holds a protocol's
// thread after a piece of its work, before it counts as done; "plugin-wait"
// a plug-in's thread that begins to wait handling sent messages
// (MsgWaitForMultipleObjects: Unload, a contact's cleanup). A gate can be
// opened from another thread after a delay, or as soon as a thread is held
// at another gate or reaches a point ("plugin-wait", "unloaded:NAME": the
// Unload of the plug-in NAME has returned), so that races are ordered by events, even while the
// interface thread is itself blocked (inside Unload, inside a deletion).
#pragma once

#include <string>
#include <vector>

namespace sandbox {

// The name of the image library's gate, as the gated stand-in opens it.
std::string libraryGateEventName();

constexpr char kFindFileGate[] = "FindFirstFileA";
constexpr char kContactRemovalGate[] = "contact-removal";
constexpr char kJobEndGate[] = "job-end";
constexpr char kPluginWaitGate[] = "plugin-wait";
constexpr char kUnloadedPoint[] = "unloaded:";

class Gates {
public:
    // "library" is the image library's gate; any other name is a host service.
    void close(const std::string& name);
    void open(const std::string& name);
    void openAfter(const std::string& name, unsigned milliseconds);
    // Opens `name` once a thread is held at the gate `other`, or reaches it
    // from now on when `other` is open (a point), or after 30 s.
    void openWhenHeld(const std::string& name, const std::string& other);
    // A thread reaches the point `name`: whoever waits for it hears so.
    void reached(const std::string& name);
    void openAll();
    bool closed(const std::string& name) const;
    // Waits (pumping) up to `milliseconds` until a thread waits at the
    // closed gate; false when none came.
    bool waitHeld(const std::string& name, unsigned milliseconds);

    // A host service's (or a host point's) gate: waits (outside the host's lock) while it is
    // closed. The time spent waiting at gates is counted per thread.
    void passService(const std::string& service);
    // The milliseconds this thread has waited at service gates so far.
    static unsigned long waitedOnThisThread();
    // Whether the image library's gate was closed at any moment between two
    // tick counts (the library's own waits are not counted per thread).
    bool libraryClosedBetween(unsigned long start, unsigned long end) const;

    void clear();  // opens every gate and forgets them
};

Gates& gates();

}  // namespace sandbox
