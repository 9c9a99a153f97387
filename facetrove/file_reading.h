// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Reading arrived avatars and history files, for the store (digest, plain
// copy) and the viewer (the bytes for the PNG decoder): one way to open a
// file for reading and to read it to its end.
#pragma once

#include <windows.h>

#include <memory>

#include "common/scoped_win.h"

namespace facetrove {

// Who else may keep the file open meanwhile: readers only, or readers and
// writers (a protocol may still be writing the avatar it reported).
enum class ShareWith : DWORD {
    Readers = FILE_SHARE_READ,
    ReadersAndWriters = FILE_SHARE_READ | FILE_SHARE_WRITE,
};

// An existing file opened for reading; empty when it cannot be.
win::AutoCloseFile openForReading(const char* path, ShareWith share);

// Reads `file` from where it stands to its end in blocks of up to `size`
// bytes of `block`, handing each to `take(block, count)`; `take` answers
// false to stop. False when a read failed or `take` stopped.
template <class Take>
bool readToEnd(HANDLE file, void* block, DWORD size, Take take) {
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, size, &got, nullptr)) return false;
        if (got == 0) return true;
        if (!take(static_cast<const unsigned char*>(block), got)) return false;
    }
}

// The whole file (shared with readers only), or false when it cannot be
// opened, is 2 GiB or more, cannot be held in memory or read completely.
bool readWholeFile(const char* path, std::unique_ptr<unsigned char[]>* bytes, DWORD* length);

}  // namespace facetrove
