// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Byte-range locks as Windows enforces them on reads. Wine lets a read pass
// through a range that another handle holds locked; Windows fails it as a
// whole. The plug-ins' imports of ReadFile are patched so that, while a test
// holds a range locked through LockedRange (as ICQCorp locks what it is
// writing), a plug-in's read that overlaps the range fails with
// ERROR_LOCK_VIOLATION and delivers nothing, as on Windows; a read beside
// the range is not touched.
#pragma once

#include <cstdint>
#include <string>

namespace sandbox {

// An exclusive lock on `length` bytes at `offset` of an existing file, held
// through a handle of its own until the object goes.
class LockedRange {
public:
    LockedRange(const std::string& path, std::uint64_t offset, std::uint64_t length);
    ~LockedRange();
    LockedRange(const LockedRange&) = delete;
    LockedRange& operator=(const LockedRange&) = delete;
    bool held() const { return held_; }

private:
    void* file_ = nullptr;
    std::uint64_t offset_, length_;
    bool held_ = false;
};

// Whether a plug-in's read of `count` bytes on `handle` (at the overlapped
// offset, else at the file pointer) overlaps a range that a LockedRange
// holds: it then fails as a whole (system_calls.cpp).
bool readRefusedByLock(void* handle, unsigned long count, void* overlapped);

}  // namespace sandbox
