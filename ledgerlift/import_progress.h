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
    // `totalEntries`: the index's entries as its size tells them.
    ImportProgress(HWND owner, std::uint64_t totalEntries);
    ~ImportProgress() { close(); }
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    // After each index entry: shows the dialog once the import has run long
    // enough, and refreshes it a few times a second.
    void update(const ImportCounts& counts);
    // Whether the user has pressed Cancel; asked after each entry.
    bool cancelled();
    // Takes the dialog down, releases it and COM (before the final box).
    void close();

private:
    bool open(const ImportCounts& counts);
    void show(const ImportCounts& counts);

    HWND owner_;
    std::uint64_t total_;
    DWORD started_;
    DWORD shownAt_ = 0;
    win::ScopedComPtr<IProgressDialog> dialog_;
    bool comToBalance_ = false;  // our CoInitializeEx succeeded: CoUninitialize at close
    bool gaveUp_ = false;        // the dialog could not be had: not tried again
};

}  // namespace ledgerlift
