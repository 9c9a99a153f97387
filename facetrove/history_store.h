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
// nothing else is in it. Returns 0.
host::Result HOST_CDECL contactCleanup(host::WParam contact, host::LParam);

}  // namespace facetrove
