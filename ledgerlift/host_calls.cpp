// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "ledgerlift/host_calls.h"

#include "host/host_names.h"

namespace ledgerlift {
namespace {

host::HostLink* g_link;

}  // namespace

void SetHostLink(host::HostLink* link) { g_link = link; }

host::Result CallHostService(const char* service, host::WParam wParam, host::LParam lParam) {
    return g_link->callService(service, wParam, lParam);
}

std::uint32_t GetSettingDword(host::Contact contact, const char* module, const char* name, std::uint32_t fallback) {
    host::SettingValue value{};
    host::SettingRequest request{module, name, &value};
    if (CallHostService(host::names::kGetSetting, contact, &request) != 0) return fallback;
    // The 32-bit part is taken whatever the type. A text or blob value was
    // allocated by the host for us and goes back to it.
    const std::uint32_t result = value.dwordValue;
    if (value.type == host::kTypeText || value.type == host::kTypeBlob)
        CallHostService(host::names::kFreeVariant, 0, &value);
    return result;
}

void WriteSettingDword(host::Contact contact, const char* module, const char* name, std::uint32_t value) {
    host::SettingWrite write{module, name, {}};
    write.value.type = host::kTypeDword;
    write.value.dwordValue = value;
    CallHostService(host::names::kWriteSetting, contact, &write);
}

void WriteSettingString(host::Contact contact, const char* module, const char* name, const char* text) {
    host::SettingWrite write{module, name, {}};
    write.value.type = host::kTypeText;
    write.value.text = const_cast<char*>(text);
    CallHostService(host::names::kWriteSetting, contact, &write);
}

const char* TranslateText(const char* text) {
    const host::Result r = CallHostService(host::names::kTranslateString, 0, text);
    // A host without a language pack answers "not found": keep the English.
    if (r == 0 || r == host::kServiceNotFound) return text;
    return reinterpret_cast<const char*>(r);
}

}  // namespace ledgerlift
