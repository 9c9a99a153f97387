// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/file_worker.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/win_lock.h"
#include "facetrove/entry_guard.h"
#include "facetrove/lifetime.h"

namespace facetrove {
namespace {

struct Threads {
    win::CriticalSection lock;
    std::vector<HANDLE> running;  // their handles; an ended one is closed at the next start
    bool stopping = false;
};

Threads& threads() {
    static Threads t;
    return t;
}

struct Job {
    HMODULE module;  // this module, referenced for the thread's life
    std::function<void()> work;
};

DWORD WINAPI fileThread(LPVOID parameter) {
    std::unique_ptr<Job> job(static_cast<Job*>(parameter));
    guarded(0, [&] {
        job->work();
        return 0;
    });
    const HMODULE module = job->module;
    job.reset();
    // The module stays mapped until this thread is out of it, whenever the
    // client frees it.
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool ended(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

}  // namespace

bool runOnFileThread(std::function<void()> work) {
    Threads& t = threads();
    std::lock_guard<win::CriticalSection> hold(t.lock);
    if (t.stopping) return false;
    t.running.erase(std::remove_if(t.running.begin(), t.running.end(),
                                   [](HANDLE h) {
                                       if (!ended(h)) return false;
                                       CloseHandle(h);
                                       return true;
                                   }),
                    t.running.end());
    std::unique_ptr<Job> job;
    try {
        job.reset(new Job{nullptr, std::move(work)});
        t.running.reserve(t.running.size() + 1);
    } catch (...) {
        return false;
    }
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&fileThread),
                            &job->module))
        return false;
    const HMODULE module = job->module;
    HANDLE thread = CreateThread(nullptr, 0, fileThread, job.get(), 0, nullptr);
    if (!thread) {
        FreeLibrary(module);
        return false;
    }
    job.release();
    t.running.push_back(thread);
    return true;
}

bool stopFileThreads(DWORD milliseconds) {
    Threads& t = threads();
    std::vector<HANDLE> running;
    {
        std::lock_guard<win::CriticalSection> hold(t.lock);
        t.stopping = true;
        running.swap(t.running);
    }
    const bool done = waitHandlingSentMessages(milliseconds, [&running] {
        return std::all_of(running.begin(), running.end(), ended);
    });
    for (HANDLE h : running) CloseHandle(h);
    return done;
}

void restartFileThreads() {
    Threads& t = threads();
    std::lock_guard<win::CriticalSection> hold(t.lock);
    t.stopping = false;
}

}  // namespace facetrove
