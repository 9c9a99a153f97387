// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The plug-ins' calls into the system, as the sandbox sees them on their
// way: each import is patched once here and passed through what every part
// of the sandbox asks of it.
// - Files: a share that answers slowly or not at all (shares.h); the gate
//   on searches that find nothing (gates.h); byte-range locks as Windows
//   enforces them on reads (file_locks.h); the trace of deleted files
//   (trace.h); and nothing new made after the plug-in's Unload (a folder, a
//   file opened for writing): a host error, as a host call then is.
// - Waits: a plug-in's own wait handling sent messages (the gate and point
//   "plugin-wait"), and a message it sends to another thread's window, are
//   timed when they hold up the interface thread (trace.h).
// - Threads: those a plug-in makes are followed, so that `settle` waits for
//   them too and the check sees when they ended.
#pragma once

#include <vector>

namespace sandbox {

class Host;
void installSystemCalls(Host& host);

// The threads the plug-ins made (since the last reset) have all ended;
// waits up to `milliseconds` for it, pumping this thread's messages.
bool pluginThreadsEnded(unsigned milliseconds);

// A plug-in thread's life, in tick counts (`end` 0 while it runs).
struct PluginThread {
    unsigned long begin = 0, end = 0;
};
std::vector<PluginThread> pluginThreads();

}  // namespace sandbox
