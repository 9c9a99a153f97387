// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A lock over a Windows critical section, for the plug-ins and the image
// libraries. They are built by mingw-w64's win32 thread model, whose C++
// library has no std::mutex, and must load on Windows XP, so they carry no
// POSIX-thread run-time: the lock is the system's own. It meets the
// Lockable requirements, so std::lock_guard and std::unique_lock take it.
#pragma once

#include <windows.h>

namespace win {

class CriticalSection {
public:
    CriticalSection() noexcept { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() noexcept { EnterCriticalSection(&section_); }
    void unlock() noexcept { LeaveCriticalSection(&section_); }
    bool try_lock() noexcept { return TryEnterCriticalSection(&section_) != 0; }

    CRITICAL_SECTION* native() noexcept { return &section_; }

private:
    CRITICAL_SECTION section_;
};

}  // namespace win
