// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Answers to the plug-ins' modal Windows calls, without any window.
//
// When the sandbox loads a plug-in it patches the plug-in's import address
// table so that MessageBoxA, GetOpenFileNameA, SHBrowseForFolderA,
// SHGetPathFromIDListA, ShellExecuteA and GetLocalTime reach recording test
// doubles: the calls are kept in the host's records and answered from the
// queues below (or by a default), so tests neither block nor depend on the
// real clock.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace sandbox {

struct LocalTime {
    int year = 2004, month = 10, day = 21, hour = 9, minute = 5, second = 14, milliseconds = 0;
};

struct Answers {
    std::deque<int> messageBox;  // results of MessageBoxA; IDOK (1) when empty
    // GetOpenFileNameA: a path, or nullopt for Cancel; Cancel when empty.
    std::deque<std::optional<std::string>> openFile;
    // SHBrowseForFolderA: nullopt for Cancel (the default); a path for a
    // file-system folder; "" for a folder that has no file-system path.
    std::deque<std::optional<std::string>> folder;
    // GetLocalTime: the real clock unless a time is set.
    std::optional<LocalTime> clock;
    // ShellExecuteA's result (above 32 is success).
    std::intptr_t shellExecuteResult = 42;
};

// Set by tests before the plug-ins run; read by the doubles under the host's
// lock, from whatever thread the plug-in calls them on.
Answers& answers();

// Patches the imports of a loaded module (called by the loader).
void patchImports(void* module);

// Further interceptions: every module patched from now on has its import of
// `function` from `dll` (case-insensitive) replaced by `replacement`.
void addIntercept(const std::string& dll, const std::string& function, void* replacement);

// Replaces one import of one module; returns the number of slots patched.
int patchImport(void* module, const std::string& dll, const std::string& function, void* replacement);

}  // namespace sandbox
