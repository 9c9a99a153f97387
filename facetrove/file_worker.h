// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Slow file work that the client's user-interface thread hands off: a
// deleted contact's history files, on a history folder that may be a share
// answering in seconds. Each piece runs on a thread of the plug-in's own,
// made for it; it makes no host call and touches no window, so that it
// never waits for the interface thread either.
#pragma once

#include <windows.h>

#include <functional>

namespace facetrove {

// Runs `work` on a thread of its own. False when it cannot (the thread
// cannot be made, or Unload has begun): the caller then does it itself.
bool runOnFileThread(std::function<void()> work);

// Unload: no more work starts; waits up to `milliseconds` (handling what
// other threads send to this one) for the work begun to end. False when
// some was still running then (a share that does not answer): its thread
// ends by itself once its call returns, holding its own reference to the
// module until then.
bool stopFileThreads(DWORD milliseconds);

// Load: work may start again (after an earlier Unload in this process).
void restartFileThreads();

}  // namespace facetrove
