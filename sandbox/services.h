// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The host's own services, installed into a fresh host by area. Each area
// lives in its own file; installHostServices (services.cpp) calls them all.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sandbox {

class Host;

// Settable facts about the sandbox client.
struct HostConfig {
    std::string profileFolder = "C:\\Sandbox\\Profile";
    long timeOffsetSeconds = 0;  // "DB/Time/TimestampToLocal" adds it
};
HostConfig& config();

// Texts that the host handed out and a plug-in has not released yet, each
// with the setting it was read from ("module/name", kept in the text's own
// block after the text's terminating zero). Guarded by the host's lock.
std::unordered_map<char*, const char*>& liveTexts();
// A host error for each setting whose texts are still in liveTexts(), which
// are then taken back (called once every plug-in has stopped).
void reportUnreleasedTexts();
// A text that stays valid for the life of the process (names the host hands
// out and keeps, such as protocol names).
const char* internText(std::string_view s);

void installHostServices(Host& h);
void installDatabaseServices(Host& h);
void installLangPackServices(Host& h);
void installClientServices(Host& h);
void installNetlibServices(Host& h);  // netlib_services.cpp
void installIcqCorpServices(Host& h);  // icq_corp_services.cpp

}  // namespace sandbox
