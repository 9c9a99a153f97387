// Which contacts belong to ICQ Corp: the host's name of a contact's base
// protocol compared with "ICQ Corp" by the Windows comparison (lstrcmpA),
// as the import's lookup and the refresh have always compared it.
#pragma once

#include <windows.h>

#include <cstring>

namespace ledgerlift {

inline bool IsIcqCorpProtocol(const char* protocol) {
    static const char kIcqCorp[] = "ICQ Corp";
    if (!protocol) return false;
    // Equal bytes compare equal under lstrcmpA as well, and cost it no sort
    // keys (Wine builds them on every call, for every contact of every
    // record). Any other name is still left to lstrcmpA, which may call it
    // equal too (an ignorable soft hyphen, for one).
    return std::strcmp(protocol, kIcqCorp) == 0 || lstrcmpA(protocol, kIcqCorp) == 0;
}

}  // namespace ledgerlift
