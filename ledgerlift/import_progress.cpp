// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "ledgerlift/import_progress.h"

#include <shlguid.h>

#include <algorithm>
#include <string>

namespace ledgerlift {
namespace {

// Shorter imports finish before a dialog would be worth showing.
constexpr DWORD kShowAfterMs = 1000;
// Often enough to look alive; each refresh is a call into the dialog's thread.
constexpr DWORD kRefreshEveryMs = 200;
// A Cancel is noticed within this, plus the record being imported then.
constexpr DWORD kAskEveryMs = 100;

// The dialog takes UTF-16; our texts are in the host's code page.
std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

}  // namespace

DisabledWindow::DisabledWindow(HWND window) {
    // EnableWindow answers whether the window was disabled already: then it
    // is someone else's to enable again, not ours.
    if (window && IsWindow(window) && !EnableWindow(window, FALSE)) window_ = window;
}

void DisabledWindow::enable() {
    if (!window_) return;
    EnableWindow(window_, TRUE);
    window_ = nullptr;
}

ImportProgress::ImportProgress(HWND owner) : owner_(owner), started_(GetTickCount()) {}

bool ImportProgress::step(const ImportCounts& counts, std::uint64_t totalEntries) {
    total_ = totalEntries;
    if (gaveUp_) return false;
    // Unsigned differences stay right when the tick count wraps.
    const DWORD now = GetTickCount();
    if (!dialog_) {
        if (now - started_ < kShowAfterMs || !open(counts)) return false;
        shownAt_ = now;
        return askCancelled(now);
    }
    if (now - shownAt_ >= kRefreshEveryMs) {
        show(counts);
        shownAt_ = now;
    }
    return now - askedAt_ >= kAskEveryMs && askCancelled(now);
}

bool ImportProgress::askCancelled(DWORD now) {
    askedAt_ = now;
    return dialog_->HasUserCancelled() != FALSE;
}

bool ImportProgress::open(const ImportCounts& counts) {
    // The host's thread may have COM already: in the same apartment kind
    // (S_FALSE, still ours to balance), or as a multithreaded apartment
    // (RPC_E_CHANGED_MODE): COM is usable then, and the dialog may still
    // be had, so that is no reason to go without it.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(init)) {
        comToBalance_ = true;
    } else if (init != RPC_E_CHANGED_MODE) {
        gaveUp_ = true;
        return false;
    }
    IProgressDialog* d = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ProgressDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IProgressDialog,
                                reinterpret_cast<void**>(&d))) ||
        !d) {
        gaveUp_ = true;
        close();
        return false;
    }
    dialog_ = win::ScopedComPtr<IProgressDialog>(d);
    // Title and lines first, so the dialog never shows empty. They stay in
    // English: an import that is not cancelled makes exactly the host calls
    // (language-pack lookups included) that it always made.
    d->SetTitle(wide("Importing the ICQ Corp history").c_str());
    show(counts);
    // Not modal: the owner is disabled by the import itself, from its start.
    if (FAILED(d->StartProgressDialog(owner_, nullptr, PROGDLG_NORMAL | PROGDLG_AUTOTIME | PROGDLG_NOMINIMIZE,
                                      nullptr))) {
        dialog_.reset();
        gaveUp_ = true;
        close();
        return false;
    }
    return true;
}

void ImportProgress::show(const ImportCounts& counts) {
    // The index may grow while it is read (ICQCorp may be running): the bar
    // never runs past its end.
    const std::uint64_t total = std::max<std::uint64_t>({total_, counts.entriesRead, 1});
    const std::string entries =
        "Index entries read: " + std::to_string(counts.entriesRead) + " of " + std::to_string(total);
    const std::string added = "Contacts created: " + std::to_string(counts.contactsCreated) +
                              ", events added: " + std::to_string(counts.eventsAdded);
    dialog_->SetLine(1, wide(entries).c_str(), FALSE, nullptr);
    dialog_->SetLine(2, wide(added).c_str(), FALSE, nullptr);
    dialog_->SetProgress64(counts.entriesRead, total);
}

void ImportProgress::close() {
    if (dialog_) {
        dialog_->StopProgressDialog();
        dialog_.reset();
    }
    if (comToBalance_) {
        CoUninitialize();
        comToBalance_ = false;
    }
}

}  // namespace ledgerlift
