// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Texts of an ICQCorp 98 history in the code page of the computer that wrote
// them (single bytes), turned into UTF-8 for people and scripts. Plain
// tables, the same on every system: no conversion library is needed, and a
// dump reads the same on Windows and Linux.
#pragma once

#include <string>
#include <vector>

namespace ledgerlift {

// ICQCorp 98 was a Russian client: its histories are in Windows-1251.
constexpr int kDefaultCodePage = 1251;

struct CodePage {
    int number;        // as Windows numbers it (1251, 20866, 28591...)
    const char* name;  // for people
};

// The code pages that decodeText knows, by number.
std::vector<CodePage> knownCodePages();
bool isKnownCodePage(int number);

// The bytes as UTF-8 text in that code page (a known one). A byte that the
// code page leaves undefined becomes U+FFFD, the replacement character.
std::string decodeText(const std::string& bytes, int codePage);

}  // namespace ledgerlift
