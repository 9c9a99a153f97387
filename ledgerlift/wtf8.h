// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Windows' names (UTF-16, where any 16-bit unit may stand alone) as 8-bit
// text and back without loss: UTF-8, extended to code a surrogate that has
// no partner as the three bytes it would have as a character (WTF-8). So
// icqdump keeps every path the file system can hold in the byte strings
// that its platform-neutral part works with, and a Windows name comes back
// unchanged when the file is opened.
#pragma once

#include <string>

namespace ledgerlift {

std::string wtf8FromUtf16(const std::u16string& text);
// Bytes that are not WTF-8 (never made by wtf8FromUtf16) become U+FFFD each.
std::u16string utf16FromWtf8(const std::string& text);

}  // namespace ledgerlift
