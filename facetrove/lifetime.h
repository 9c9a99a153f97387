// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The plug-in's life as its own code sees it. Protocols call it from their
// network threads, the PopUp plug-in from its own, and the client may stop
// it while any of them is still inside: every entry that starts work (event
// handlers, services, the popup procedure) is counted while it runs, per
// thread, so that Unload can first stop new work from starting, then wait
// for what other threads are still doing before it takes anything away.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace facetrove {

// Held for the length of one entry. Not admitted once Unload has begun: the
// entry then does nothing. An entry that must run to its end whatever the
// plug-in's state (a popup's procedure: its window goes through it until
// destroyed) is counted all the same with `countedWhileStopping`, so that
// Unload waits for it too.
class Entry {
public:
    explicit Entry(bool countedWhileStopping = false) noexcept;
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    bool admitted() const { return admitted_; }

private:
    bool admitted_ = false;
    bool counted_ = false;
};

// True from the start of Unload on (and before Load).
bool stopping();
void beginRunning();   // Load
void beginStopping();  // Unload, first thing
// True once Unload has stopped waiting for threads still inside and is
// about to return: such a thread makes no more host calls (callService
// refuses them) and makes nothing new (no folder, no file), and leaves
// nothing half done behind. Until then, work in flight finishes as usual.
bool abandoned();
void abandonThreadsInside();

// Waits until `done` answers true, handling only the messages that other
// threads send to this one meanwhile (a thread in flight may be waiting in a
// SendMessage to one of its windows) and, when `ownWindows` is given, those
// posted to the windows it names (the plug-in's own popups on this thread,
// whose fade runs by timer); other posted messages wait, so that nothing of
// the client runs under Unload. False when `milliseconds` passed first.
bool waitHandlingSentMessages(DWORD milliseconds, const std::function<bool()>& done,
                              const std::function<std::vector<HWND>()>& ownWindows = nullptr);

// True when no thread but this one is inside the plug-in.
bool noOtherThreadInside();

// Keeps the module mapped for the life of the process: used when Unload
// cannot wait any longer for a thread still inside, which then returns into
// code that is still there (and, seeing the plug-in stopped, does nothing
// more) instead of into a freed library.
void keepModuleLoaded();

}  // namespace facetrove
