// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The built plug-ins are what the client needs: a DLL of this build's
// machine with undecorated exports, importing nothing but Windows DLLs.
#include <algorithm>
#include <cctype>
#include <set>

#include "sandbox/pe_image.h"
#include "support.h"

using namespace testing_support;

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isWindowsDll(const std::string& name) {
    static const std::set<std::string> system = {
        "kernel32.dll", "user32.dll",   "gdi32.dll",    "comdlg32.dll", "shell32.dll",  "ole32.dll",
        "advapi32.dll", "comctl32.dll", "msvcrt.dll",   "gdiplus.dll",  "windowscodecs.dll", "oleaut32.dll",
        "shlwapi.dll",  "version.dll",  "uxtheme.dll"};
    const std::string n = lower(name);
    return system.count(n) || n.rfind("api-ms-win-", 0) == 0;
}

struct Expected {
    const char* file;
    std::vector<std::string> exports;
};

class BuiltDll : public ::testing::TestWithParam<Expected> {};

TEST_P(BuiltDll, ExportsAndImports) {
    const Expected& e = GetParam();
    sandbox::PeImage pe;
    std::string error;
    ASSERT_TRUE(sandbox::readPeFile(binPath(e.file), &pe, &error)) << error;
    EXPECT_TRUE(pe.dll);
#ifdef _WIN64
    EXPECT_EQ(pe.machine, 0x8664);
#else
    EXPECT_EQ(pe.machine, 0x14c);
#endif
    for (const auto& name : e.exports)
        EXPECT_NE(std::find(pe.exports.begin(), pe.exports.end(), name), pe.exports.end())
            << e.file << " lacks the undecorated export " << name;
    for (const auto& dll : pe.imports)
        EXPECT_TRUE(isWindowsDll(dll)) << e.file << " imports " << dll << ", which is not a Windows DLL";
}

INSTANTIATE_TEST_SUITE_P(Plugins, BuiltDll,
                         ::testing::Values(Expected{"facetrove.dll", {"MirandaPluginInfo", "Load", "Unload", "UninstallEx"}},
                                           Expected{"ledgerlift.dll", {"MirandaPluginInfo", "Load", "Unload"}}),
                         [](const auto& info) { return std::string(info.param.file).substr(0, std::string(info.param.file).find('.')); });

}  // namespace
