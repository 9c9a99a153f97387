// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/gates.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

#include "common/win_thread.h"
#include "sandbox/host.h"

namespace sandbox {
namespace {

struct Gate {
    HANDLE event = nullptr;  // manual reset: set means open
    HANDLE held = nullptr;   // auto reset: set when a thread begins to wait at the closed gate
    ~Gate() {
        if (event) {
            SetEvent(event);
            CloseHandle(event);
        }
        if (held) CloseHandle(held);
    }
};

struct Interval {
    unsigned long from, to;  // tick counts; `to` 0 while still closed
};

struct State {
    win::CriticalSection lock;
    // Set while the gates are cleared: the timers that would open a gate
    // later end at once (the gates are all open then).
    HANDLE cancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<Interval> libraryClosed;
    std::map<std::string, std::shared_ptr<Gate>> gates;
    std::vector<win::Thread> timers;
    bool any = false;  // cheap test on the path of every service call
};

State& state() {
    static State s;
    return s;
}

thread_local unsigned long t_waited = 0;

std::shared_ptr<Gate> gateOf(const std::string& name, bool make) {
    State& s = state();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    auto it = s.gates.find(name);
    if (it != s.gates.end()) return it->second;
    if (!make) return nullptr;
    auto g = std::make_shared<Gate>();
    const bool library = name == "library";
    g->event = CreateEventA(nullptr, TRUE, TRUE, library ? libraryGateEventName().c_str() : nullptr);
    // The gated image library says through this one that it waits.
    g->held = CreateEventA(nullptr, FALSE, FALSE, library ? (libraryGateEventName() + ".held").c_str() : nullptr);
    s.gates[name] = g;
    s.any = true;
    return g;
}

}  // namespace

std::string libraryGateEventName() { return "PictoforgeGate." + std::to_string(GetCurrentProcessId()); }

Gates& gates() {
    static Gates g;
    static const HostPart part("gates", [] { g.clear(); });
    return g;
}

namespace {

void noteLibrary(const std::string& name, bool closing) {
    if (name != "library") return;
    State& s = state();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    const unsigned long now = GetTickCount();
    if (closing && (s.libraryClosed.empty() || s.libraryClosed.back().to != 0))
        s.libraryClosed.push_back({now, 0});
    else if (!closing && !s.libraryClosed.empty() && s.libraryClosed.back().to == 0)
        s.libraryClosed.back().to = now ? now : 1;
}

}  // namespace

void Gates::close(const std::string& name) {
    ResetEvent(gateOf(name, true)->event);
    noteLibrary(name, true);
}

void Gates::open(const std::string& name) {
    if (auto g = gateOf(name, false)) SetEvent(g->event);
    noteLibrary(name, false);
}

bool Gates::libraryClosedBetween(unsigned long start, unsigned long end) const {
    State& s = state();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    for (const Interval& i : s.libraryClosed)
        if (i.from <= end && (i.to == 0 || i.to >= start)) return true;
    return false;
}

void Gates::openAfter(const std::string& name, unsigned milliseconds) {
    std::shared_ptr<Gate> g = gateOf(name, true);
    State& s = state();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    HANDLE cancel = s.cancel;
    s.timers.emplace_back([g, milliseconds, name, cancel] {
        WaitForSingleObject(cancel, milliseconds);
        SetEvent(g->event);
        noteLibrary(name, false);
    });
}

void Gates::openWhenHeld(const std::string& name, const std::string& other) {
    std::shared_ptr<Gate> g = gateOf(name, true);
    std::shared_ptr<Gate> o = gateOf(other, true);
    // A point that is not a closed gate counts only what reaches it from now on.
    if (WaitForSingleObject(o->event, 0) == WAIT_OBJECT_0) ResetEvent(o->held);
    State& s = state();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    HANDLE cancel = s.cancel;
    s.timers.emplace_back([g, o, name, cancel] {
        HANDLE either[] = {o->held, cancel};
        WaitForMultipleObjects(2, either, FALSE, 30000);
        SetEvent(g->event);
        noteLibrary(name, false);
    });
}

void Gates::openAll() {
    State& s = state();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    for (auto& [name, g] : s.gates) SetEvent(g->event);
    if (!s.libraryClosed.empty() && s.libraryClosed.back().to == 0) s.libraryClosed.back().to = GetTickCount();
}

bool Gates::closed(const std::string& name) const {
    auto g = gateOf(name, false);
    return g && WaitForSingleObject(g->event, 0) != WAIT_OBJECT_0;
}

void Gates::passService(const std::string& service) {
    if (!state().any) return;
    std::shared_ptr<Gate> g = gateOf(service, false);
    if (!g || WaitForSingleObject(g->event, 0) == WAIT_OBJECT_0) return;
    SetEvent(g->held);
    const DWORD start = GetTickCount();
    WaitForSingleObject(g->event, INFINITE);
    t_waited += GetTickCount() - start;
}

void Gates::reached(const std::string& name) {
    if (!state().any) return;
    if (std::shared_ptr<Gate> g = gateOf(name, false)) SetEvent(g->held);
}

bool Gates::waitHeld(const std::string& name, unsigned milliseconds) {
    std::shared_ptr<Gate> g = gateOf(name, true);
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds) return false;
        // Pumping: whatever the held thread did before it reached the gate
        // may have needed this thread's windows.
        const DWORD r = MsgWaitForMultipleObjects(1, &g->held, FALSE, milliseconds - spent, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return true;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
}

unsigned long Gates::waitedOnThisThread() { return t_waited; }

void Gates::clear() {
    State& s = state();
    std::vector<win::Thread> timers;
    {
        std::lock_guard<win::CriticalSection> hold(s.lock);
        for (auto& [name, g] : s.gates) SetEvent(g->event);
        timers.swap(s.timers);
        SetEvent(s.cancel);
    }
    for (auto& t : timers) t.join();
    std::lock_guard<win::CriticalSection> hold(s.lock);
    ResetEvent(s.cancel);
    s.gates.clear();
    s.libraryClosed.clear();
    s.any = false;
}

}  // namespace sandbox
