// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The avatar plug-in's options as the client's database keeps them: one row
// per global setting of the module "Facetrove", in the order in which the
// options page that owns it writes them. The expectation of the options
// tests, native and in the sandbox: a changed default or order shows here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_api.h"

namespace facetrove_options {

enum class Page { General, Popup };

struct Option {
    const char* key;
    std::uint8_t type;  // as written: host::kTypeByte, kTypeDword or kTypeText
    Page page;          // the page that writes it on apply
    // Numbers only (the folder, a text, is computed from the profile folder
    // and has checks of its own): the value of a fresh database, and
    // another one that loads as it is stored.
    std::int64_t byDefault;
    std::int64_t other;
};

inline constexpr char kModule[] = "Facetrove";

inline constexpr Option kOptions[] = {
    {"Autoload", host::kTypeByte, Page::General, 1, 0},
    {"Popup_Enable", host::kTypeByte, Page::General, 1, 0},
    {"Visibles_Only", host::kTypeByte, Page::General, 1, 0},
    {"Avatars_History", host::kTypeByte, Page::General, 1, 0},
    {"Remove", host::kTypeByte, Page::General, 0, 1},
    {"Duplicated", host::kTypeByte, Page::General, 0, 1},
    {"History_Folder", host::kTypeText, Page::General, 0, 0},
    {"Compression", host::kTypeByte, Page::General, 0, 3},
    {"Quality", host::kTypeByte, Page::General, 70, 90},
    {"Background_Color", host::kTypeDword, Page::Popup, 0xF7CEAD, 0x010203},
    {"Text_Color", host::kTypeDword, Page::Popup, 0, 0xFFFFFF},
    {"Default_Colors", host::kTypeByte, Page::Popup, 0, 1},
    {"Windows_Colors", host::kTypeByte, Page::Popup, 0, 1},
    {"Timeout", host::kTypeByte, Page::Popup, 0, 2},
    {"Delay", host::kTypeDword, Page::Popup, 5, -3},
    {"Popup_Notify", host::kTypeByte, Page::Popup, 0, 1},
    {"Left_Click", host::kTypeByte, Page::Popup, 1, 3},
    {"Right_Click", host::kTypeByte, Page::Popup, 0, 2},
};

// The keys that a page writes, in their order.
inline std::vector<std::string> keysOf(Page page) {
    std::vector<std::string> keys;
    for (const Option& o : kOptions)
        if (o.page == page) keys.push_back(o.key);
    return keys;
}

}  // namespace facetrove_options
