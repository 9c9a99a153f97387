// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The shell's progress dialog (CLSID_ProgressDialog) as the sandbox hands it
// out, the tick count that decides when a plug-in shows one, and COM's
// set-up calls around it.
//
// Every plug-in's imports of CoCreateInstance, CoInitializeEx,
// CoUninitialize (ole32.dll) and GetTickCount (kernel32.dll) are patched.
// A progress dialog that a plug-in creates is a recording stand-in: every
// call is kept, HasUserCancelled answers from the script, and misuse is a
// host error (a call after StopProgressDialog or after the last Release, a
// second start, a Release too many, a call from another thread, a line
// number other than 1 to 3, progress past its total). A dialog still
// referenced or still shown when the plug-ins are unloaded, and COM left
// initialised by a plug-in, are host errors too. The clock stands still
// unless a test moves it, so no test depends on the time it takes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sandbox {

class Host;

struct ProgressScript {
    // GetTickCount answers `clock`, then adds `clockStep` (milliseconds) to
    // it for the next call: with a step of 0 it stands still.
    std::uint32_t clock = 5000000;
    std::uint32_t clockStep = 0;
    bool realClock = false;
    // When non-zero, creating the dialog fails with this HRESULT.
    std::int32_t creationFailure = 0;
    // HasUserCancelled answers TRUE from this call on (counted from 1 per
    // dialog, once it is shown): the user's click on Cancel. 0: never.
    int cancelAtAsk = 0;
    // The shell's own dialog in place of the stand-in, every call still
    // recorded and checked (the screenshots; a test against the real one).
    // A cancel then clicks the real dialog's Cancel button.
    bool realDialog = false;
    // Real dialog only: its window is captured as a BMP file at this ask.
    int screenshotAtAsk = 0;
    std::string screenshotPath;
};
ProgressScript& progressScript();

struct ProgressDialogRecord {
    std::uint64_t owner = 0;
    bool ownerWasEnabled = false;  // the owner window when the dialog was started
    bool ownerEnabledWhileShown = false;  // at any ask after the start
    // The owner when StopProgressDialog came: a dialog that goes while its
    // owner is still disabled makes Windows activate another program's
    // window, and the plug-in's next box may open behind it.
    bool ownerEnabledAtStop = false;
    std::uint32_t flags = 0;
    std::string title;
    std::string lines[3];  // the latest text of lines 1 to 3
    std::vector<std::pair<int, std::string>> lineHistory;  // every SetLine: line number and text, in order
    std::uint64_t completed = 0, total = 0;  // the latest progress
    std::vector<std::string> calls;  // every method called, in order ("SetLine 2", ...)
    int asks = 0;  // HasUserCancelled calls
    int cancelledAt = 0;  // the first of them that answered TRUE; 0: none
    int references = 1;
    bool started = false, stopped = false;
    bool real = false;
};
// Every progress dialog the plug-ins created since the last reset, in order.
const std::vector<ProgressDialogRecord>& progressDialogs();

struct ComCalls {
    std::vector<std::int32_t> initResults;  // what each CoInitializeEx answered
    int uninitialisations = 0;
    int balance = 0;  // successful CoInitializeEx calls not yet undone
};
const ComCalls& comCalls();

// Registers the interceptions and the state's reset (services.cpp).
void installProgressDialog(Host& h);

}  // namespace sandbox
