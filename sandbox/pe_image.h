// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Reads the facts of a Windows DLL or program file that the build checks:
// its machine, the system versions and subsystem its headers ask for, the
// names it exports and the DLLs and functions it imports. Plain C++ over the
// file's bytes, so the check runs on any platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

// The functions imported from one DLL, by name; ordinals as "#N".
struct ImportedDll {
    std::string dll;  // as the file spells it
    std::vector<std::string> functions;
    bool delayed = false;  // from the delay-load table
};

struct PeImage {
    std::uint16_t machine = 0;  // 0x14c i386, 0x8664 x86-64
    bool dll = false;
    // The optional header's version fields, major * 100 + minor (501: 5.1).
    unsigned osVersion = 0;
    unsigned subsystemVersion = 0;
    std::uint16_t subsystem = 0;  // 2 Windows GUI, 3 Windows console
    std::uint64_t imageBase = 0;  // the preferred load address
    std::uint32_t imageSize = 0;  // the size of the loaded image
    std::vector<std::string> exports;
    std::vector<std::string> imports;  // DLL names as the file spells them (the load-time table)
    std::vector<ImportedDll> importedFunctions;  // load-time, then delay-loaded
};

// False with a message when the bytes are not a PE file this reader knows.
bool readPeImage(const std::vector<std::uint8_t>& bytes, PeImage* out, std::string* error);
bool readPeFile(const std::string& path, PeImage* out, std::string* error);

}  // namespace sandbox
