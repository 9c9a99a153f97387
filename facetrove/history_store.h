// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar history store: what becomes of an avatar file that a protocol
// reports as fetched, and the cleanup of a deleted contact's history. Whoever
// shows the history hears of its changes through historyListener()
// (plugin_state.h), which the frame wires at Load.
#pragma once

#include "host/host_api.h"

namespace facetrove {

struct PluginOptions;

// An avatar file that a protocol reports as fetched: the contact's picture
// setting and Avatar flag, the notification on arrival, and (with the
// history on) the time-stamped history file with its digest index entry.
// Runs on whatever thread the protocol acknowledges on, from the caller's
// one snapshot of the options.
void arrivalStep(const PluginOptions& o, host::Contact contact, const char* path);

// "DB/Contact/Deleted": the contact's history files go, and its folder when
// nothing else is in it (on the file thread: file_worker.h). Returns 0.
host::Result HOST_CDECL contactCleanup(host::WParam contact, host::LParam);

// Whether the contact was deleted in this session (its viewer does not open
// again).
bool contactDeleted(host::Contact contact);

// Counts up as each history file begins to be written: a history file
// deleted when the serial read N was begun at N or earlier, so the news of
// it (which carries its serial) is known to be late without asking the disk.
unsigned long historySerial();

}  // namespace facetrove
