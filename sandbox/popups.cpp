// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/popups.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/win_thread.h"

#include "host/host_names.h"
#include "sandbox/host.h"
#include "sandbox/trace.h"

namespace sandbox {
namespace {

constexpr char kPopupClass[] = "SandboxPopup";
constexpr char kControlClass[] = "SandboxPopupThread";
constexpr UINT kCreate = WM_APP + 1;      // lParam: the PopupShown to make a window for
constexpr UINT kDestroyAll = WM_APP + 2;
constexpr UINT kHang = WM_APP + 3;        // lParam: the event to wait for
constexpr UINT_PTR kDisplayTimer = 1;
constexpr UINT_PTR kFadeTimer = 2;
constexpr UINT kFadeStepMs = 15;

PopupShown* shownOf(HWND w) { return reinterpret_cast<PopupShown*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

// Passes a message to the record's procedure, unless that lies in a library
// that is no longer loaded: the client would crash there, the sandbox
// reports it (once per popup) and carries on.
LRESULT forward(PopupShown* p, HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    void* procedure = p->record.windowProcedure;
    if (!procedure || p->inert) return DefWindowProcA(w, message, wParam, lParam);
    const std::string stopped = stoppedPluginAt(procedure);
    if (!moduleOf(procedure) || !stopped.empty()) {
        bool first = false;
        {
            HostLock lock(hostMutex());
            first = !p->freedReported;
            p->freedReported = true;
        }
        if (first)
            hostError("popup message 0x" + [&] {
                char b[16];
                std::snprintf(b, sizeof b, "%04X", message);
                return std::string(b);
            }() + " for \"" + p->name() + "\" would reach its procedure after its plug-in " +
                      (stopped.empty() ? std::string("was freed") : stopped + " was unloaded"));
        return DefWindowProcA(w, message, wParam, lParam);
    }
    return CallWindowProcA(reinterpret_cast<WNDPROC>(procedure), w, message, wParam, lParam);
}

// A popup closes: at once, or by a fade during which it lives on.
void closePopup(HWND w, PopupShown* p) {
    const int fade = popups().fadeMilliseconds;
    if (fade <= 0) {
        DestroyWindow(w);
        return;
    }
    {
        HostLock lock(hostMutex());
        if (p->fading) return;
        p->fading = true;
        p->fadeEnd = GetTickCount() + static_cast<unsigned long>(fade);
    }
    KillTimer(w, kDisplayTimer);
    SetTimer(w, kFadeTimer, kFadeStepMs, nullptr);
}

LRESULT CALLBACK popupWindow(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    PopupShown* p = shownOf(w);
    if (message == WM_NCCREATE) {
        p = static_cast<PopupShown*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        HostLock lock(hostMutex());
        p->window = w;
        p->open = true;
    }
    if (!p) return DefWindowProcA(w, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Its last message: from here on the popup is going, not open.
        HostLock lock(hostMutex());
        p->open = false;
    }
    const LRESULT result = forward(p, w, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        const int seconds = p->record.timeout == 0 ? popups().defaultSeconds : p->record.timeout;
        if (seconds > 0) SetTimer(w, kDisplayTimer, static_cast<UINT>(seconds) * 1000, nullptr);
        break;
    }
    case WM_TIMER:
        if (wParam == kDisplayTimer) closePopup(w, p);  // its time is up
        if (wParam == kFadeTimer) {
            unsigned long end;
            {
                HostLock lock(hostMutex());
                end = p->fadeEnd;
            }
            if (static_cast<long>(GetTickCount() - end) >= 0)
                DestroyWindow(w);
            else
                InvalidateRect(w, nullptr, TRUE);  // one more step of the fade, painted
        }
        break;
    case host::kPopupCloseMessage: {
        bool open;
        {
            HostLock lock(hostMutex());
            ++p->closeRequests;
            open = p->open;
        }
        if (open) closePopup(w, p);
        return 0;
    }
    case WM_NCDESTROY:
        SetWindowLongPtrA(w, GWLP_USERDATA, 0);
        break;
    }
    return result;
}

LRESULT CALLBACK controlWindow(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kCreate: {
        auto* p = reinterpret_cast<PopupShown*>(lParam);
        HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass,
                                     p->record.contactName, WS_POPUP | WS_BORDER, 0, 0, 200, 60, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), p);
        if (popup) ShowWindow(popup, SW_SHOWNOACTIVATE);
        return popup != nullptr;
    }
    case kDestroyAll: {
        std::vector<HWND> open;
        {
            HostLock lock(hostMutex());
            for (auto& p : popups().shown)
                if (p->open && GetWindowThreadProcessId(static_cast<HWND>(p->window), nullptr) == GetCurrentThreadId())
                    open.push_back(static_cast<HWND>(p->window));
        }
        for (HWND popup : open) DestroyWindow(popup);
        return 0;
    }
    case kHang:
        // Handles nothing until it answers again.
        WaitForSingleObject(reinterpret_cast<HANDLE>(lParam), INFINITE);
        return 0;
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

}  // namespace

// The PopUp plug-in's thread: it owns every popup window and a hidden
// control window through which other threads have popups made.
struct PopupThread {
    ~PopupThread() { stop(); }
    win::Thread thread;
    HWND control = nullptr;
    DWORD id = 0;
    HANDLE answering = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // reset while it hangs

    void start() {
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread = win::Thread([this, ready] {
            WNDCLASSA c{};
            c.lpfnWndProc = popupWindow;
            c.hInstance = GetModuleHandleA(nullptr);
            c.lpszClassName = kPopupClass;
            c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
            RegisterClassA(&c);
            WNDCLASSA k{};
            k.lpfnWndProc = controlWindow;
            k.hInstance = GetModuleHandleA(nullptr);
            k.lpszClassName = kControlClass;
            RegisterClassA(&k);
            control = CreateWindowExA(0, kControlClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
            id = GetCurrentThreadId();
            SetEvent(ready);
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            DestroyWindow(control);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }

    void stop() {
        SetEvent(answering);
        if (!thread.joinable()) return;
        SendMessageA(control, kDestroyAll, 0, 0);
        PostThreadMessageA(id, WM_QUIT, 0, 0);
        thread.join();
        control = nullptr;
    }
};

namespace {

PopupThread& popupThread() {
    static PopupThread t;
    return t;
}

win::CriticalSection& startMutex() {
    static win::CriticalSection m;
    return m;
}

HWND controlOfPopupThread() {
    std::lock_guard<win::CriticalSection> lock(startMutex());
    PopupThread& t = popupThread();
    if (!t.thread.joinable()) t.start();
    return t.control;
}

// The control window on the interface thread, while popups live there.
HWND g_interfaceControl = nullptr;
std::vector<win::Thread> g_hangTimers;

Result addPopup(WParam w, LParam) {
    auto* record = reinterpret_cast<const host::PopupRecord*>(w);
    if (!record) return -1;
    auto p = std::make_unique<PopupShown>();
    std::memcpy(&p->record, record, sizeof p->record);
    PopupShown* shown = p.get();
    traceEvent(TraceEvent::Popup, [shown](TraceEvent& e) {
        e.contact = shown->record.contact;
        e.text = shown->text();
    });
    {
        HostLock lock(hostMutex());
        popups().shown.push_back(std::move(p));
    }
    if (HWND here = g_interfaceControl) {
        // On the interface thread: made at once when asked there, else when
        // that thread gets to it (nobody waits for it).
        if (GetWindowThreadProcessId(here, nullptr) == GetCurrentThreadId())
            return SendMessageA(here, kCreate, 0, reinterpret_cast<LPARAM>(shown)) ? 0 : -1;
        return PostMessageA(here, kCreate, 0, reinterpret_cast<LPARAM>(shown)) ? 0 : -1;
    }
    // Made on the popup thread; the call returns once the window exists.
    return SendMessageA(controlOfPopupThread(), kCreate, 0, reinterpret_cast<LPARAM>(shown)) ? 0 : -1;
}

Result popupContact(WParam w, LParam) {
    HostLock lock(hostMutex());
    for (auto& p : popups().shown)
        if (p->window == reinterpret_cast<void*>(w)) return static_cast<Result>(p->record.contact);
    return 0;
}

// After a plug-in's Unload: its popups must be gone, or their next message
// (the display timer, a click, the destruction) would run freed code.
void checkPopupsOf(void* module, const std::string& plugin) {
    std::vector<HWND> left;
    {
        HostLock lock(hostMutex());
        for (auto& p : popups().shown)
            if (p->open && moduleOf(p->record.windowProcedure) == module) {
                left.push_back(static_cast<HWND>(p->window));
                p->inert = true;  // reported once, not again at every message
            }
    }
    // A popup service whose thread hangs keeps the popups it was asked to
    // close: no plug-in can help that, and once the plug-in is gone the
    // service (as it would crash on a freed procedure) sends them nothing.
    const bool hanging = WaitForSingleObject(popupThread().answering, 0) != WAIT_OBJECT_0;
    for (HWND w : left) {
        if (!hanging || GetWindowThreadProcessId(w, nullptr) != popupThread().id)
            hostError(plugin + " left a popup open after Unload");
        PostMessageA(w, WM_CLOSE, 0, 0);
    }
}

}  // namespace

Popups& popups() {
    static Popups p;
    static const HostPart part("popups", [] { p.clear(); }, [](JsonWriter& out) { p.dump(out); }, nullptr,
                               checkPopupsOf);
    return p;
}

bool Popups::send(std::size_t index, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    HWND w;
    {
        HostLock lock(hostMutex());
        if (index >= shown.size() || !shown[index]->open) return false;
        w = static_cast<HWND>(shown[index]->window);
    }
    SendMessageA(w, message, wParam, lParam);
    return true;
}

bool Popups::leftClick(std::size_t index) { return send(index, WM_COMMAND, 0, 0); }

bool Popups::rightClick(std::size_t index) {
    void* window;
    {
        HostLock lock(hostMutex());
        if (index >= shown.size()) return false;
        window = shown[index]->window;
    }
    return send(index, WM_CONTEXTMENU, reinterpret_cast<std::uintptr_t>(window), -1);
}

std::size_t Popups::openCount() const {
    HostLock lock(hostMutex());
    std::size_t n = 0;
    for (const auto& p : shown) n += p->open ? 1 : 0;
    return n;
}

void Popups::liveOnThisThread() {
    popupThread();  // the classes
    controlOfPopupThread();
    if (!g_interfaceControl)
        g_interfaceControl = CreateWindowExA(0, kControlClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                             GetModuleHandleA(nullptr), nullptr);
}

void Popups::liveOnOwnThread() {
    if (!g_interfaceControl) return;
    if (GetWindowThreadProcessId(g_interfaceControl, nullptr) == GetCurrentThreadId()) {
        SendMessageA(g_interfaceControl, kDestroyAll, 0, 0);
        DestroyWindow(g_interfaceControl);
    }
    g_interfaceControl = nullptr;
}

bool Popups::onInterfaceThread() const { return g_interfaceControl != nullptr; }

void Popups::hang(unsigned milliseconds) {
    HWND control = controlOfPopupThread();
    HANDLE answering = popupThread().answering;
    ResetEvent(answering);
    PostMessageA(control, kHang, 0, reinterpret_cast<LPARAM>(answering));
    if (milliseconds)
        // It answers again by itself; the wait ends early when it is told to.
        g_hangTimers.emplace_back([answering, milliseconds] {
            if (WaitForSingleObject(answering, milliseconds) == WAIT_TIMEOUT) SetEvent(answering);
        });
}

void Popups::answer() { SetEvent(popupThread().answering); }

void Popups::clear() {
    liveOnOwnThread();
    {
        std::lock_guard<win::CriticalSection> lock(startMutex());
        popupThread().stop();
    }
    for (auto& t : g_hangTimers) t.join();
    g_hangTimers.clear();
    HostLock lock(hostMutex());
    shown.clear();
    defaultSeconds = 7;
    fadeMilliseconds = 0;
}

void Popups::install() {
    Host& h = Host::get();
    h.provide(host::names::kAddPopup, addPopup);
    h.provide(host::names::kPopupGetContact, popupContact);
}

void Popups::dump(JsonWriter& out) const {
    HostLock lock(hostMutex());
    out.beginArray();
    for (const auto& p : shown) {
        const host::PopupRecord& r = p->record;
        out.beginObject();
        out.field("contact", static_cast<std::uint64_t>(r.contact));
        out.field("icon", reinterpret_cast<std::uintptr_t>(r.icon));
        out.field("name", p->name()).field("text", p->text());
        out.field("backgroundColour", r.backgroundColour).field("textColour", r.textColour);
        out.field("windowProcedure", r.windowProcedure != nullptr);
        out.field("pluginData", reinterpret_cast<std::uintptr_t>(r.pluginData));
        out.field("timeout", r.timeout);
        out.field("open", p->open).field("closeRequests", p->closeRequests);
        out.endObject();
    }
    out.endArray();
}

}  // namespace sandbox
