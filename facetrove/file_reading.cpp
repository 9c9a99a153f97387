// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "facetrove/file_reading.h"

#include <new>

namespace facetrove {

win::AutoCloseFile openForReading(const char* path, ShareWith share) {
    return win::AutoCloseFile(CreateFileA(path, GENERIC_READ, static_cast<DWORD>(share), nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool readWholeFile(const char* path, std::unique_ptr<unsigned char[]>* bytes, DWORD* length) {
    const win::AutoCloseFile file = openForReading(path, ShareWith::Readers);
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF) return false;
    *length = static_cast<DWORD>(size.QuadPart);
    // Without an exception: a picture too large to hold is one that cannot be
    // read, and the viewer goes on without its preview.
    bytes->reset(new (std::nothrow) unsigned char[*length ? *length : 1]);
    if (!*bytes) return false;
    DWORD read = 0;
    return ReadFile(file.get(), bytes->get(), *length, &read, nullptr) && read == *length;
}

}  // namespace facetrove
