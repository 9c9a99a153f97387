// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Thin wrappers over the host's call-service entry, used by every command.
#pragma once

#include <cstdint>

#include "host/host_api.h"
#include "host/host_call.h"

namespace ledgerlift {

// The host's entry-point table, handed over by Load before any host call.
void SetHostLink(host::HostLink* link);

host::Result CallHostService(const char* service, host::WParam wParam, host::LParam lParam);

template <class W, class L>
host::Result CallHostService(const char* service, W wParam, L lParam) {
    return CallHostService(service, host::toWParam(wParam), host::toLParam(lParam));
}

// The setting's 32-bit value, or `fallback` when the host has none.
std::uint32_t GetSettingDword(host::Contact contact, const char* module, const char* name, std::uint32_t fallback);
void WriteSettingDword(host::Contact contact, const char* module, const char* name, std::uint32_t value);
void WriteSettingString(host::Contact contact, const char* module, const char* name, const char* text);

// The language pack's text for `text` (the host's; never freed).
const char* TranslateText(const char* text);

constexpr std::uint32_t MakeVersion(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

}  // namespace ledgerlift
