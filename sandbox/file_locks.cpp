// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/file_locks.h"

#include <windows.h>

#include <atomic>

#include "sandbox/host.h"

namespace sandbox {
namespace {

// Ranges held now: while there are none, a read goes straight through.
std::atomic<int> g_held{0};

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

// Whether another handle holds an exclusive lock on part of the range: the
// shared lock that a reader may take is refused exactly then.
bool lockedByOthers(HANDLE file, std::uint64_t offset, DWORD count) {
    OVERLAPPED o = at(offset);
    if (LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, count, 0, &o)) {
        o = at(offset);
        UnlockFileEx(file, 0, count, 0, &o);
        return false;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION;
}

}  // namespace

bool readRefusedByLock(void* handle, unsigned long count, void* overlappedRead) {
    if (g_held.load() == 0 || count == 0) return false;
    const HANDLE file = handle;
    const auto* overlapped = static_cast<const OVERLAPPED*>(overlappedRead);
    std::uint64_t offset = 0;
    if (overlapped) {
        offset = overlapped->Offset | static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32;
    } else {
        LARGE_INTEGER zero{}, now{};
        if (!SetFilePointerEx(file, zero, &now, FILE_CURRENT)) return false;
        offset = static_cast<std::uint64_t>(now.QuadPart);
    }
    return lockedByOthers(file, offset, count);
}

LockedRange::LockedRange(const std::string& path, std::uint64_t offset, std::uint64_t length)
    : offset_(offset), length_(length) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    file_ = f;
    OVERLAPPED o = at(offset);
    held_ = LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length),
                       static_cast<DWORD>(length >> 32), &o) != FALSE;
    if (held_) ++g_held;
}

LockedRange::~LockedRange() {
    if (held_) {
        OVERLAPPED o = at(offset_);
        UnlockFileEx(file_, 0, static_cast<DWORD>(length_), static_cast<DWORD>(length_ >> 32), &o);
        --g_held;
    }
    if (file_) CloseHandle(file_);
}


}  // namespace sandbox
