// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Work that a protocol's thread hands to the client's user-interface thread
// (the one that owns the action window) without waiting for it: the
// protocol's network thread must never stall while that thread is busy (a
// long import runs there), nor hold its own locks while the interface
// thread calls back into the host and the protocols. The work carries its
// own copy of what it needs; the action window runs it when it gets to it.
#pragma once

#include <windows.h>

#include <functional>

namespace facetrove {

// The client's user-interface thread: the one that loads the plug-in (and
// owns the action window). Set by Load.
void setInterfaceThread(DWORD thread);
bool onInterfaceThread();

// Runs `work` at once when called on the interface thread (with or without
// the action window), else queues it for the action window and returns.
// Work queued once Unload has begun, or without an action window to run it,
// is dropped.
void runOnInterfaceThread(std::function<void()> work);

// The action window's message that runs what is queued.
constexpr UINT kRunQueuedWork = WM_APP + 0x47;
void runQueuedWork();
// Unload: whatever is still queued is dropped, never run.
void dropQueuedWork();

}  // namespace facetrove
