// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The ICQ Corp protocol's name, and which contacts belong to it: the host's
// name of a contact's base protocol compared with it by the Windows
// comparison (lstrcmpA), as the import's lookup and the refresh have always
// compared it.
#pragma once

#include <windows.h>

#include <cstring>

namespace ledgerlift {

// Also the settings module and the events' module of the imported contacts.
inline constexpr char kIcqCorpProtocol[] = "ICQ Corp";

inline bool IsIcqCorpProtocol(const char* protocol) {
    if (!protocol) return false;
    // Equal bytes compare equal under lstrcmpA as well, and cost it no sort
    // keys (Wine builds them on every call, for every contact of every
    // record). Any other name is still left to lstrcmpA, which may call it
    // equal too (an ignorable soft hyphen, for one).
    return std::strcmp(protocol, kIcqCorpProtocol) == 0 || lstrcmpA(protocol, kIcqCorpProtocol) == 0;
}

}  // namespace ledgerlift
