// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// What users get must load on Windows XP SP3 (32-bit) and XP x64 / Server
// 2003 (64-bit): every DLL and program of the release (the plug-ins, the
// image libraries, icqdump.exe), read from the files
// as shipped (the stripped install tree, and the archive when the main
// command has made it), imports only functions on the committed list of
// what those systems have (tests/xp_imports.txt, each row with its
// documented minimum supported client), from DLLs those systems have, and
// its PE headers ask for no later system and for the right subsystem.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/pe_image.h"
#include "support.h"

using namespace testing_support;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

#ifdef _WIN64
constexpr const char* kArch = "x64";
constexpr unsigned kNewestVersion = 502;  // Windows XP x64 / Server 2003
constexpr std::uint16_t kMachine = 0x8664;
#else
constexpr const char* kArch = "x86";
constexpr unsigned kNewestVersion = 501;  // Windows XP
constexpr std::uint16_t kMachine = 0x14c;
#endif

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The allowed functions of this architecture, "dll!function" in lower case
// for the DLL; a row that lacks its documentation is a problem of the list.
struct AllowList {
    std::set<std::string> functions;
    std::vector<std::string> problems;
};

AllowList readAllowList(const std::string& path) {
    AllowList list;
    std::ifstream in(path);
    if (!in) {
        list.problems.push_back("cannot read " + path);
        return list;
    }
    std::string line;
    std::set<std::string> seen;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, '|');) fields.push_back(trim(f));
        std::stringstream head(fields.empty() ? std::string() : fields[0]);
        std::string arch, dll, function, extra;
        head >> arch >> dll >> function >> extra;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (fields.size() != 3 || function.empty() || !extra.empty() || fields[1].empty() || fields[2].empty()) {
            list.problems.push_back(where + "not 'ARCH DLL FUNCTION | minimum client | source': " + line);
            continue;
        }
        if (arch != "all" && arch != "x86" && arch != "x64") {
            list.problems.push_back(where + "unknown architecture " + arch);
            continue;
        }
        const std::string key = lower(dll) + "!" + function;
        if (!seen.insert(arch + " " + key).second) list.problems.push_back(where + "listed twice: " + key);
        if (arch == "all" || arch == kArch) list.functions.insert(key);
    }
    return list;
}

// DLL names that no XP has: the Universal CRT, later run-times, API sets,
// and the run-times of our own compiler, which must be linked in.
bool neverAllowed(const std::string& dll) {
    const std::string n = lower(dll);
    for (const char* prefix : {"api-ms-win-", "ext-ms-", "ucrtbase", "vcruntime", "msvcp", "libstdc++", "libgcc",
                               "libwinpthread"})
        if (n.rfind(prefix, 0) == 0) return true;
    return false;
}

// Everything wrong with one file, one line each.
std::vector<std::string> problemsOf(const std::string& path, const AllowList& allowed) {
    std::vector<std::string> problems;
    sandbox::PeImage pe;
    std::string error;
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    if (!sandbox::readPeFile(path, &pe, &error)) return {name + ": " + error};
    if (pe.machine != kMachine) problems.push_back(name + ": machine " + std::to_string(pe.machine));
    if (pe.osVersion > kNewestVersion || pe.subsystemVersion > kNewestVersion)
        problems.push_back(name + ": asks for operating system " + std::to_string(pe.osVersion) + " and subsystem " +
                           std::to_string(pe.subsystemVersion) + " (at most " + std::to_string(kNewestVersion) +
                           ")");
    // A DLL is a Windows GUI image; a program may be a console one.
    const bool subsystemOk = pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI ||
                             (!pe.dll && pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI);
    if (!subsystemOk) problems.push_back(name + ": subsystem " + std::to_string(pe.subsystem));
    for (const sandbox::ImportedDll& dll : pe.importedFunctions) {
        if (neverAllowed(dll.dll)) {
            problems.push_back(name + ": imports " + dll.dll + ", which Windows XP does not have");
            continue;
        }
        for (const std::string& function : dll.functions)
            if (!allowed.functions.count(lower(dll.dll) + "!" + function))
                problems.push_back(name + ": imports " + function + " from " + dll.dll +
                                   ", which is not on the list of what Windows XP has");
    }
    return problems;
}

// The PE files under `folder`, recursively.
void collect(const std::string& folder, std::vector<std::string>* files) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        const std::string ext = lower(name.size() > 4 ? name.substr(name.size() - 4) : "");
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            collect(path, files);
        else if (ext == ".dll" || ext == ".exe")
            files->push_back(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string lines(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += "  " + l + "\n";
    return s;
}

TEST(XpImports, TheListIsWellFormed) {
    const AllowList allowed = readAllowList(XP_IMPORTS_LIST);
    EXPECT_THAT(allowed.problems, IsEmpty()) << lines(allowed.problems);
    EXPECT_THAT(allowed.functions, Not(IsEmpty()));
}

// The shipped files, as the install tree (and the archive) hold them.
TEST(XpImports, EveryShippedFileImportsOnlyWhatXpHas) {
    const AllowList allowed = readAllowList(XP_IMPORTS_LIST);
    for (const char* tree : {"install", "archive"}) {
        const std::string folder = std::string(SHIPPED_STAGE) + "\\" + tree;
        std::vector<std::string> files;
        collect(folder, &files);
        if (std::string(tree) == "archive" && files.empty()) continue;  // not packed yet
        std::set<std::string> names;
        for (const auto& f : files) names.insert(lower(f.substr(folder.size() + 1)));
        for (const char* shipped : {"plugins\\facetrove.dll", "plugins\\ledgerlift.dll", "plugins\\pictoforge.dll",
                                    "plugins\\png2dib.dll", "tools\\icqdump.exe"})
            EXPECT_TRUE(names.count(shipped)) << shipped << " is missing from the " << tree << " tree " << folder;
        std::vector<std::string> problems;
        for (const auto& f : files)
            for (auto& p : problemsOf(f, allowed)) problems.push_back(std::string(tree) + ": " + p);
        EXPECT_THAT(problems, IsEmpty()) << lines(problems);
    }
}

// The check itself: a DLL that imports a function of Windows Vista
// (GetTickCount64) and asks for Vista in its headers is refused, by name.
TEST(XpImports, AVistaImportIsRefusedByName) {
    const AllowList allowed = readAllowList(XP_IMPORTS_LIST);
    const std::vector<std::string> problems = problemsOf(binPath("vista_import_probe.dll"), allowed);
    EXPECT_THAT(problems, Contains(HasSubstr("imports GetTickCount64 from KERNEL32.dll"))) << lines(problems);
    EXPECT_THAT(problems, Contains(HasSubstr("asks for operating system 600"))) << lines(problems);
    EXPECT_THAT(problems, Contains(HasSubstr("subsystem 3"))) << lines(problems);
}

}  // namespace
