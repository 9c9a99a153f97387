// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What the user sees of a long import: the owner window disabled while it
// runs, and after about a second the shell's progress dialog with a Cancel
// button. The dialog runs its own window on the shell's thread, so the
// import itself stays on the host's user-interface thread.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>

#include "common/scoped_win.h"

namespace ledgerlift {

// Disables a window for the life of the object (or until enable()), so the
// user cannot start the menu command a second time inside itself. A window
// that was already disabled is left disabled.
class DisabledWindow {
public:
    explicit DisabledWindow(HWND window);
    ~DisabledWindow() { enable(); }
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;
    void enable();

private:
    HWND window_ = nullptr;  // null once enabled again, or when we changed nothing
};

struct ImportCounts {
    std::uint64_t entriesRead = 0;     // index entries read, the ending one included
    std::uint64_t contactsCreated = 0; // contacts the database made, "ICQ Admin" included
    std::uint64_t eventsAdded = 0;     // events the database took
};

// The progress dialog of one import. Nothing is shown, and COM is not
// touched, until the import has run for about a second; where the dialog
// cannot be had, the import goes on without it.
class ImportProgress {
public:
    explicit ImportProgress(HWND owner);
    ~ImportProgress() { close(); }
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    // After each index entry, with the index's entries as far as they are
    // known (the index may grow meanwhile). One look at the clock decides:
    // the dialog is shown once the import has run long enough, refreshed a
    // few times a second, and asked about Cancel at most every tenth of a
    // second (each question is a call into the dialog, and an entry takes a
    // microsecond or two). True once the user has pressed Cancel.
    bool step(const ImportCounts& counts, std::uint64_t totalEntries);
    // Takes the dialog down, releases it and COM (before the final box).
    void close();

private:
    bool open(const ImportCounts& counts);
    void show(const ImportCounts& counts);

    bool askCancelled(DWORD now);

    HWND owner_;
    std::uint64_t total_ = 0;
    DWORD started_;
    DWORD shownAt_ = 0;
    DWORD askedAt_ = 0;
    win::ScopedComPtr<IProgressDialog> dialog_;
    bool comToBalance_ = false;  // our CoInitializeEx succeeded: CoUninitialize at close
    bool gaveUp_ = false;        // the dialog could not be had: not tried again
};

}  // namespace ledgerlift
