// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The contact folder of the avatar history layout, composed from the
// contact's protocol and unique identifier as the host answers them, and the
// exists test that the store and the viewer use to find history files.
#pragma once

#include <cstddef>
#include <string>

#include "host/host_api.h"

namespace facetrove {

// Writes history folder + protocol + "\" + identifier + "\" into `buffer`
// (`size` bytes, normally 260). False, with the buffer untouched, when the
// history folder option is empty, the contact has no protocol, the host gives
// no unique identifier of type 1-4 (or an empty text), or the path would not
// fit: the caller then has no folder and must not fall back to a parent.
bool contactFolder(host::Contact contact, char* buffer, std::size_t size);
// The same under a given history folder (the caller's snapshot of the option).
bool contactFolder(host::Contact contact, const std::string& historyFolder, char* buffer, std::size_t size);

// True when the platform's first-file search finds at least one match for
// `pathOrPattern` (a file or a folder).
bool fileExists(const char* pathOrPattern);

}  // namespace facetrove
