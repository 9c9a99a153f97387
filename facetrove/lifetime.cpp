// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/lifetime.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "common/scoped_win.h"
#include "common/win_lock.h"

namespace facetrove {
namespace {

struct Inside {
    DWORD thread;
    int depth;  // an entry may call back into the plug-in on the same thread
};

struct Registry {
    win::CriticalSection lock;
    std::vector<Inside> threads;
    bool running = false;
    // Read on the way of every host call: no lock.
    std::atomic<bool> abandoned{false};
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

Entry::Entry(bool countedWhileStopping) noexcept {
    Registry& r = registry();
    std::lock_guard<win::CriticalSection> hold(r.lock);
    admitted_ = r.running;
    if (!admitted_ && !countedWhileStopping) return;
    const DWORD self = GetCurrentThreadId();
    for (Inside& i : r.threads)
        if (i.thread == self) {
            ++i.depth;
            counted_ = true;
            return;
        }
    try {
        r.threads.push_back({self, 1});
        counted_ = true;
    } catch (...) {
        // Out of memory: the entry runs uncounted rather than not at all.
    }
}

Entry::~Entry() {
    if (!counted_) return;
    Registry& r = registry();
    std::lock_guard<win::CriticalSection> hold(r.lock);
    const DWORD self = GetCurrentThreadId();
    for (auto it = r.threads.begin(); it != r.threads.end(); ++it)
        if (it->thread == self) {
            if (--it->depth == 0) r.threads.erase(it);
            return;
        }
}

bool stopping() {
    Registry& r = registry();
    std::lock_guard<win::CriticalSection> hold(r.lock);
    return !r.running;
}

void beginRunning() {
    Registry& r = registry();
    std::lock_guard<win::CriticalSection> hold(r.lock);
    r.running = true;
    r.abandoned = false;
}

bool abandoned() { return registry().abandoned.load(); }

void abandonThreadsInside() { registry().abandoned = true; }

void beginStopping() {
    Registry& r = registry();
    std::lock_guard<win::CriticalSection> hold(r.lock);
    r.running = false;
}

bool noOtherThreadInside() {
    Registry& r = registry();
    std::lock_guard<win::CriticalSection> hold(r.lock);
    const DWORD self = GetCurrentThreadId();
    for (const Inside& i : r.threads)
        if (i.thread != self) return false;
    return true;
}

bool waitHandlingSentMessages(DWORD milliseconds, const std::function<bool()>& done,
                              const std::function<std::vector<HWND>()>& ownWindows) {
    if (done()) return true;
    // The deadline is a timer of the system's: it holds whatever the tick
    // count does. Without one, the tick count keeps it.
    const win::AutoCloseHandle deadline(CreateWaitableTimerA(nullptr, TRUE, nullptr));
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, in 100 ns
    const bool timed = deadline && SetWaitableTimer(deadline.get(), &due, 0, nullptr, nullptr, FALSE);
    const DWORD start = GetTickCount();
    HANDLE timer = deadline.get();
    for (;;) {
        // Wakes for the deadline, for a message sent to this thread, and
        // every 10 ms to look again.
        const DWORD woke = timed ? MsgWaitForMultipleObjects(1, &timer, FALSE, 10, QS_SENDMESSAGE)
                                 : MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        // Delivers the messages sent to this thread; removes nothing posted
        // but what the own windows are sent by timer or post.
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (ownWindows)
            for (HWND w : ownWindows())
                while (PeekMessageA(&message, w, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        if (done()) return true;
        if (timed ? woke == WAIT_OBJECT_0 : GetTickCount() - start >= milliseconds) return false;
    }
}

void keepModuleLoaded() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCSTR>(&keepModuleLoaded), &self);
}

}  // namespace facetrove
