// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// ICQCorp's files through the Windows file API, for the reader.
#pragma once

#include <memory>
#include <string>

#include "ledgerlift/icq_reader.h"

namespace ledgerlift {

// Opens an existing file for reading raw bytes while other programs (ICQCorp
// itself) may keep it open for reading and writing. Null when it cannot.
std::unique_ptr<ByteSource> openWindowsFile(const std::string& path);
// A file that the caller opened for reading (a HANDLE, which it hands
// over: closed with the source); null for an invalid handle.
std::unique_ptr<ByteSource> adoptWindowsFile(void* handle);

}  // namespace ledgerlift
