// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A stand-in for the PopUp plug-in, as strict as the real one.
// "PopUp/AddPopUpEx" keeps a copy of the record and creates a real popup
// window for it on the popup thread (the PopUp plug-in's own, not the
// caller's); every message of that window (creation, painting, the display
// timer, clicks, the close request, destruction) goes through the record's
// window procedure, whatever the plug-in that handed it in has become. A
// popup closes when its display time ends (0: the service's own, -1: never)
// or on the close request 0x0601, which is recorded.
// "PopUp/GetContact" answers the contact a popup was created with.
//
// A popup message that would reach a procedure in a freed library, or in a
// plug-in whose Unload has returned, is a host error (the client would crash
// there, or run a stopped plug-in); so is a popup of a plug-in still open
// after that plug-in's Unload.
//
// Like the PopUp plug-in, the stand-in can fade popups out (fadeMilliseconds):
// the close request (or the end of the display time) then only starts the
// fade, the popup's procedure keeps getting its messages (the fade timer's
// ticks, paints) and the window goes when the fade ends.
//
// Where popups live: on the stand-in's own thread (the default), or on the
// client's interface thread, as some popup services keep them: a popup asked
// for on another thread is then made when the interface thread gets to it,
// and its display and fade timers tick only while that thread handles its
// messages. The stand-in's own thread can also hang (stop handling
// messages) until it answers again: whoever sends it a message waits.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "sandbox/json.h"

namespace sandbox {

struct PopupShown {
    host::PopupRecord record;  // the copy made during the call
    void* window = nullptr;    // the stand-in's window (kept after closing, for GetContact)
    bool open = false;
    int closeRequests = 0;  // 0x0601 received
    bool freedReported = false;
    bool inert = false;  // left open by an unloaded plug-in: its procedure is not called any more
    bool fading = false;
    unsigned long fadeEnd = 0;  // tick count

    // The two lines, each up to its terminator or the end of its field.
    std::string name() const { return {record.contactName, strnlen(record.contactName, sizeof record.contactName)}; }
    std::string text() const { return {record.text, strnlen(record.text, sizeof record.text)}; }
};

class Popups {
public:
    std::vector<std::unique_ptr<PopupShown>> shown;  // in the order they were added (guarded by the host's lock)

    // A left (WM_COMMAND) or right (WM_CONTEXTMENU) click on popup `index`,
    // sent synchronously. False when that popup is not open.
    bool leftClick(std::size_t index);
    bool rightClick(std::size_t index);
    // Any message to popup `index`'s window; false when it is not open.
    bool send(std::size_t index, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    std::size_t openCount() const;
    // The display time of a record that leaves it to the service (0).
    int defaultSeconds = 7;
    // 0: a popup goes at once when it closes; N: it fades out for N ms first.
    int fadeMilliseconds = 0;
    // From now on popups are made on this thread (the interface thread), or
    // again on the stand-in's own.
    void liveOnThisThread();
    void liveOnOwnThread();
    bool onInterfaceThread() const;
    // The stand-in's own thread stops handling messages (for `milliseconds`,
    // 0: until it answers again).
    void hang(unsigned milliseconds = 0);
    void answer();  // ... and handles them again
    void clear();  // destroys every window and ends the popup thread
    void dump(JsonWriter& out) const;

    void install();  // the two services

private:
    friend struct PopupThread;
};

Popups& popups();

}  // namespace sandbox
