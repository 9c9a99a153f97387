// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/progress_dialog.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlguid.h>

#include <memory>

#include "sandbox/host.h"
#include "sandbox/intercept.h"
#include "sandbox/json.h"
#include "sandbox/scenario.h"

namespace sandbox {
namespace {

class Dialog;

struct State {
    ProgressScript script;
    std::vector<ProgressDialogRecord> dialogs;
    ComCalls com;
    // Every dialog handed out lives until the reset, so that a call after the
    // last Release is caught as an error instead of touching freed memory.
    std::vector<std::unique_ptr<Dialog>> handedOut;
};

State& state() {
    static State s;
    return s;
}

// A misuse of the dialog or of COM, as a host error.
void misuse(const std::string& what) { sandbox::hostError("progress dialog: " + what); }

std::string utf8(PCWSTR text) {
    if (!text) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

bool comInitialisedHere() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier));
}

// The real dialog's window: a top-level window of another thread with its title.
HWND realWindow(const std::string& title) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, title.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, title.c_str(), -1, &wide[0], n);
    // Only for the screenshots and the real-dialog run: the shell's thread
    // shows its window in its own time (seconds under emulation); waiting
    // ends as soon as it is there.
    for (int i = 0; i < 400; ++i) {
        HWND w = FindWindowW(nullptr, wide.c_str());
        if (w && IsWindowVisible(w)) return w;
        Sleep(50);
    }
    return nullptr;
}

class Dialog final : public IProgressDialog {
public:
    Dialog(std::size_t index, IProgressDialog* real) : index_(index), real_(real), thread_(GetCurrentThreadId()) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!usable("QueryInterface")) return E_UNEXPECTED;
        if (!out) return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IProgressDialog)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ++rec().references;
        *out = static_cast<IProgressDialog*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        if (!usable("AddRef")) return 0;
        return static_cast<ULONG>(++rec().references);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        auto& r = rec();
        r.calls.push_back("Release");
        if (r.references <= 0) {
            misuse("Release of a dialog already released");
            return 0;
        }
        if (--r.references == 0) {
            if (r.started && !r.stopped) misuse("released while still shown (no StopProgressDialog)");
            dropReal();
        }
        return static_cast<ULONG>(r.references);
    }

    HRESULT STDMETHODCALLTYPE StartProgressDialog(HWND owner, IUnknown* modeless, DWORD flags,
                                                  LPCVOID reserved) override {
        if (!usable("StartProgressDialog")) return E_UNEXPECTED;
        auto& r = rec();
        if (r.started) misuse("started twice");
        if (owner && !IsWindow(owner)) misuse("started with an owner that is not a window");
        if ((flags & PROGDLG_AUTOTIME) && !r.lines[2].empty())
            misuse("line 3 was set, but PROGDLG_AUTOTIME shows the time remaining there");
        r.owner = reinterpret_cast<std::uintptr_t>(owner);
        r.ownerWasEnabled = owner && IsWindowEnabled(owner);
        r.flags = flags;
        r.started = true;
        return real_ ? real_->StartProgressDialog(owner, modeless, flags, reserved) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE StopProgressDialog() override {
        if (!usable("StopProgressDialog")) return E_UNEXPECTED;
        auto& r = rec();
        if (!r.started) misuse("stopped before it was started");
        const HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(r.owner));
        r.ownerEnabledAtStop = owner && IsWindowEnabled(owner);
        r.stopped = true;
        return real_ ? real_->StopProgressDialog() : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTitle(PCWSTR title) override {
        if (!usable("SetTitle")) return E_UNEXPECTED;
        if (!title) {
            misuse("SetTitle without a title");
            return E_INVALIDARG;
        }
        rec().title = utf8(title);
        return real_ ? real_->SetTitle(title) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAnimation(HINSTANCE instance, UINT id) override {
        if (!usable("SetAnimation")) return E_UNEXPECTED;
        return real_ ? real_->SetAnimation(instance, id) : S_OK;
    }
    WINBOOL STDMETHODCALLTYPE HasUserCancelled() override {
        if (!usable("HasUserCancelled")) return FALSE;
        auto& r = rec();
        ++r.asks;
        if (!r.started) return FALSE;  // nobody can press Cancel on a dialog not shown
        const HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(r.owner));
        if (owner && IsWindowEnabled(owner)) r.ownerEnabledWhileShown = true;
        const ProgressScript& s = state().script;
        if (real_) {
            if (s.screenshotAtAsk == r.asks && !s.screenshotPath.empty()) screenshot();
            if (s.cancelAtAsk == r.asks) clickCancel();
            return answered(r, real_->HasUserCancelled());
        }
        return answered(r, s.cancelAtAsk > 0 && r.asks >= s.cancelAtAsk);
    }
    HRESULT STDMETHODCALLTYPE SetProgress(DWORD completed, DWORD total) override {
        if (!usable("SetProgress")) return E_UNEXPECTED;
        progress(completed, total);
        return real_ ? real_->SetProgress(completed, total) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgress64(ULONGLONG completed, ULONGLONG total) override {
        if (!usable("SetProgress64")) return E_UNEXPECTED;
        progress(completed, total);
        return real_ ? real_->SetProgress64(completed, total) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetLine(DWORD line, PCWSTR text, WINBOOL compact, LPCVOID reserved) override {
        if (!usable(("SetLine " + std::to_string(line)).c_str())) return E_UNEXPECTED;
        auto& r = rec();
        if (line < 1 || line > 3) {
            misuse("SetLine of line " + std::to_string(line) + " (there are lines 1 to 3)");
            return E_INVALIDARG;
        }
        if (!text) {
            misuse("SetLine without a text");
            return E_INVALIDARG;
        }
        if (line == 3 && r.started && (r.flags & PROGDLG_AUTOTIME))
            misuse("line 3 set, but PROGDLG_AUTOTIME shows the time remaining there");
        r.lines[line - 1] = utf8(text);
        r.lineHistory.emplace_back(static_cast<int>(line), r.lines[line - 1]);
        return real_ ? real_->SetLine(line, text, compact, reserved) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCancelMsg(PCWSTR text, LPCVOID reserved) override {
        if (!usable("SetCancelMsg")) return E_UNEXPECTED;
        return real_ ? real_->SetCancelMsg(text, reserved) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Timer(DWORD action, LPCVOID reserved) override {
        if (!usable("Timer")) return E_UNEXPECTED;
        return real_ ? real_->Timer(action, reserved) : S_OK;
    }

    // At the reset: the shell's dialog is not left behind by a plug-in that forgot it.
    void dropReal() {
        if (!real_) return;
        if (rec().started && !rec().stopped) real_->StopProgressDialog();
        real_->Release();
        real_ = nullptr;
    }

private:
    ProgressDialogRecord& rec() { return state().dialogs[index_]; }
    static WINBOOL answered(ProgressDialogRecord& r, WINBOOL cancelled) {
        if (cancelled && !r.cancelledAt) r.cancelledAt = r.asks;
        return cancelled;
    }

    // Records the call; false (with a host error) where the real object
    // would already be gone, stopped, or called from the wrong thread.
    bool usable(const char* name) {
        auto& r = rec();
        r.calls.push_back(name);
        if (r.references <= 0) {
            misuse(std::string(name) + " after the last Release");
            return false;
        }
        if (GetCurrentThreadId() != thread_) misuse(std::string(name) + " from a thread other than its creator's");
        if (r.stopped) {
            misuse(std::string(name) + " after StopProgressDialog");
            return false;
        }
        return true;
    }

    void progress(std::uint64_t completed, std::uint64_t total) {
        auto& r = rec();
        if (completed > total)
            misuse("progress " + std::to_string(completed) + " past its total " + std::to_string(total));
        r.completed = completed;
        r.total = total;
    }

    void screenshot() {
        const ProgressScript& s = state().script;
        HWND w = realWindow(rec().title);
        if (!w) {
            misuse("the shell's dialog never showed, no screenshot");
            return;
        }
        // Drawn as the active window it is for the user (Xvfb has no window
        // manager to activate it).
        SetForegroundWindow(w);
        SendMessageW(w, WM_NCACTIVATE, TRUE, 0);
        Sleep(1500);  // its own thread paints it, and the time estimate settles
        RECT r;
        GetWindowRect(w, &r);
        // Nothing may unwind through the plug-in that called us.
        try {
            captureScreenArea(r.left, r.top, r.right - r.left, r.bottom - r.top, s.screenshotPath);
        } catch (const std::exception& e) {
            misuse(std::string("screenshot failed: ") + e.what());
        }
    }

    // The user's click on the real dialog's Cancel button.
    void clickCancel() {
        HWND w = realWindow(rec().title);
        if (!w) {
            misuse("the shell's dialog never showed, no Cancel to press");
            return;
        }
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
    }

    std::size_t index_;
    IProgressDialog* real_;
    DWORD thread_;
};

HRESULT WINAPI fakeCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
    if (!IsEqualCLSID(clsid, CLSID_ProgressDialog)) return CoCreateInstance(clsid, outer, context, iid, out);
    if (!out) return E_POINTER;
    *out = nullptr;
    // What COM itself answers before anything of the class is looked at.
    if (!comInitialisedHere()) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;  // an in-process server only
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IProgressDialog)) return E_NOINTERFACE;
    State& s = state();
    if (s.script.creationFailure) return static_cast<HRESULT>(s.script.creationFailure);
    IProgressDialog* real = nullptr;
    if (s.script.realDialog) {
        const HRESULT hr = CoCreateInstance(clsid, nullptr, context, IID_IProgressDialog, reinterpret_cast<void**>(&real));
        if (FAILED(hr)) return hr;
    }
    s.dialogs.emplace_back();
    s.dialogs.back().real = real != nullptr;
    s.handedOut.push_back(std::make_unique<Dialog>(s.dialogs.size() - 1, real));
    *out = static_cast<IProgressDialog*>(s.handedOut.back().get());
    return S_OK;
}

HRESULT WINAPI fakeCoInitializeEx(LPVOID reserved, DWORD mode) {
    const HRESULT hr = CoInitializeEx(reserved, mode);
    ComCalls& c = state().com;
    c.initResults.push_back(static_cast<std::int32_t>(hr));
    if (SUCCEEDED(hr)) ++c.balance;
    return hr;
}

void WINAPI fakeCoUninitialize() {
    ComCalls& c = state().com;
    ++c.uninitialisations;
    if (c.balance <= 0) {
        // Passed on, it would take down the host's own COM on this thread.
        misuse("CoUninitialize without a CoInitializeEx of its own");
        return;
    }
    --c.balance;
    CoUninitialize();
}

DWORD WINAPI fakeGetTickCount() {
    ProgressScript& s = state().script;
    if (s.realClock) return GetTickCount();
    const DWORD now = s.clock;
    s.clock += s.clockStep;
    return now;
}

void beforeUnload() {
    State& s = state();
    for (std::size_t i = 0; i < s.dialogs.size(); ++i) {
        const auto& r = s.dialogs[i];
        const std::string which = "dialog " + std::to_string(i + 1) + " ";
        if (r.references > 0) misuse(which + "never released (" + std::to_string(r.references) + " references)");
        else if (r.started && !r.stopped) misuse(which + "still shown");
    }
    if (s.com.balance > 0)
        misuse("COM left initialised by a plug-in (" + std::to_string(s.com.balance) +
                  " CoInitializeEx calls not undone)");
}

void reset() {
    State& s = state();
    for (auto& d : s.handedOut) d->dropReal();
    s.handedOut.clear();
    s.dialogs.clear();
    // COM that a plug-in left initialised is not passed on to the next test.
    for (; s.com.balance > 0; --s.com.balance) CoUninitialize();
    s.com = ComCalls();
    s.script = ProgressScript();
}

void dump(JsonWriter& out) {
    const State& s = state();
    out.beginObject();
    out.key("dialogs").beginArray();
    for (const auto& r : s.dialogs) {
        out.beginObject();
        out.field("title", r.title).field("owner", r.owner).field("flags", r.flags);
        out.key("lines").values(r.lines);
        out.field("completed", r.completed).field("total", r.total).field("asks", r.asks);
        out.field("references", r.references).field("started", r.started).field("stopped", r.stopped);
        out.field("ownerWasEnabled", r.ownerWasEnabled).field("ownerEnabledWhileShown", r.ownerEnabledWhileShown);
        out.field("ownerEnabledAtStop", r.ownerEnabledAtStop);
        out.field("real", r.real).field("calls", static_cast<std::uint64_t>(r.calls.size()));
        out.endObject();
    }
    out.endArray();
    out.key("comInitResults").beginArray();
    for (auto hr : s.com.initResults) out.value(static_cast<std::uint32_t>(hr));
    out.endArray();
    out.field("comUninitialisations", s.com.uninitialisations);
    out.endObject();
}

}  // namespace

ProgressScript& progressScript() { return state().script; }
const std::vector<ProgressDialogRecord>& progressDialogs() { return state().dialogs; }
const ComCalls& comCalls() { return state().com; }

void installProgressDialog(Host& h) {
    static const bool intercepted = [] {
        addIntercept("ole32.dll", "CoCreateInstance", reinterpret_cast<void*>(fakeCoCreateInstance));
        addIntercept("ole32.dll", "CoInitializeEx", reinterpret_cast<void*>(fakeCoInitializeEx));
        addIntercept("ole32.dll", "CoUninitialize", reinterpret_cast<void*>(fakeCoUninitialize));
        addIntercept("kernel32.dll", "GetTickCount", reinterpret_cast<void*>(fakeGetTickCount));
        return true;
    }();
    (void)intercepted;
    h.addPart("progressDialog", reset, dump, beforeUnload);
}

}  // namespace sandbox
