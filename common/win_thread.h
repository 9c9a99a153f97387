// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Threads and condition variables over the Windows API, for the sandbox host,
// the tests and the benchmarks (never the shipped DLLs: the condition
// variable is Vista's). The whole Windows build uses mingw-w64's win32 thread
// model, whose C++ library has neither std::thread nor
// std::condition_variable.
#pragma once

#include <windows.h>
#include <process.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "common/win_lock.h"

namespace win {

// A thread that runs `body` once; join() waits for it. Like std::thread it
// must be joined (or never started) before it is destroyed.
class Thread {
public:
    Thread() noexcept = default;
    explicit Thread(std::function<void()> body) {
        auto* start = new std::function<void()>(std::move(body));
        // _beginthreadex, not CreateThread: the thread uses the C run-time.
        const std::uintptr_t h = _beginthreadex(nullptr, 0, run, start, 0, &id_);
        if (!h) {
            delete start;
            throw std::bad_alloc();
        }
        handle_ = reinterpret_cast<HANDLE>(h);
    }
    Thread(Thread&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    Thread& operator=(Thread&& other) noexcept {
        if (this != &other) {
            join();
            handle_ = std::exchange(other.handle_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { join(); }

    bool joinable() const noexcept { return handle_ != nullptr; }
    DWORD id() const noexcept { return id_; }
    HANDLE native() const noexcept { return handle_; }
    // Lets the thread run on by itself; nothing waits for it any more.
    void detach() noexcept {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
        id_ = 0;
    }
    void join() noexcept {
        if (!handle_) return;
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
        handle_ = nullptr;
        id_ = 0;
    }

private:
    static unsigned __stdcall run(void* p) {
        std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(p));
        (*body)();
        return 0;
    }

    HANDLE handle_ = nullptr;
    unsigned id_ = 0;
};

// A condition variable over a CriticalSection held by a std::unique_lock.
class ConditionVariable {
public:
    ConditionVariable() noexcept { InitializeConditionVariable(&cv_); }
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void notify_one() noexcept { WakeConditionVariable(&cv_); }
    void notify_all() noexcept { WakeAllConditionVariable(&cv_); }

    void wait(std::unique_lock<CriticalSection>& lock) noexcept {
        SleepConditionVariableCS(&cv_, lock.mutex()->native(), INFINITE);
    }
    template <class Predicate>
    void wait(std::unique_lock<CriticalSection>& lock, Predicate ready) {
        while (!ready()) wait(lock);
    }

private:
    CONDITION_VARIABLE cv_;
};

}  // namespace win
