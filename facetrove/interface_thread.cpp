// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/interface_thread.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "common/win_lock.h"
#include "facetrove/lifetime.h"
#include "facetrove/plugin_state.h"

namespace facetrove {
namespace {

struct Queue {
    win::CriticalSection lock;
    std::deque<std::function<void()>> work;
};

Queue& queue() {
    static Queue q;
    return q;
}

std::atomic<DWORD> g_interfaceThread{0};

}  // namespace

void setInterfaceThread(DWORD thread) { g_interfaceThread = thread; }

bool onInterfaceThread() { return GetCurrentThreadId() == g_interfaceThread.load(); }

void runOnInterfaceThread(std::function<void()> work) {
    if (onInterfaceThread()) {
        work();
        return;
    }
    HWND window = actionWindow();
    if (!window) return;
    Queue& q = queue();
    {
        std::lock_guard<win::CriticalSection> hold(q.lock);
        if (stopping()) return;
        q.work.push_back(std::move(work));
    }
    // One message per piece of work: a lost wake-up cannot strand any.
    PostMessageA(window, kRunQueuedWork, 0, 0);
}

void runQueuedWork() {
    Queue& q = queue();
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard<win::CriticalSection> hold(q.lock);
            if (q.work.empty() || stopping()) return;
            next = std::move(q.work.front());
            q.work.pop_front();
        }
        next();
    }
}

void dropQueuedWork() {
    Queue& q = queue();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<win::CriticalSection> hold(q.lock);
        dropped.swap(q.work);
    }
}

}  // namespace facetrove
