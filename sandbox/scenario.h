// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Running scenarios: each step name maps to a routine that drives the host.
// Areas of the host add their steps in their own files; registerAllSteps
// (scenario.cpp) calls each area once.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include "host/host_api.h"
#include "sandbox/scenario_parser.h"

namespace sandbox {

struct StepError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ScenarioContext {
    std::string pluginFolder;  // where "load" finds plug-ins by bare name
    std::string outFolder;     // where "dump" writes and file steps work
    std::ostream* transcript = nullptr;
    std::map<std::string, host::Contact> contacts;  // aliases given by "contact"
    mutable std::size_t said = 0;  // transcript lines written through say()

    // "0" is the globals, an alias names a contact, a number is a handle.
    host::Contact contact(const std::string& word) const;
    // A file named in a step: absolute as it is, else in the output
    // (or the plug-in) folder.
    std::string outPath(const std::string& name) const { return inFolder(outFolder, name); }
    std::string pluginPath(const std::string& name) const { return inFolder(pluginFolder, name); }
    static std::string inFolder(const std::string& folder, const std::string& name);
    void say(const std::string& line) const;
};

using StepFn = std::function<void(const Step&, ScenarioContext&)>;

void addStep(const std::string& name, const std::string& usage, StepFn fn);
void registerAllSteps();
// The usage lines of every step, for --help.
std::string stepUsage();

// Runs the steps in order. On the first failure: false, with a message that
// names the file and line.
bool runScenario(const Scenario& s, ScenarioContext& ctx, const std::string& fileName, std::string* error);

// Steps of each area.
void registerCoreSteps();
void registerIcqSteps();  // icq_steps.cpp
void registerWindowSteps();
void registerFileSteps();
void registerViewerSteps();  // viewer_steps.cpp
void registerExploreSteps();  // explore_steps.cpp

// The screen's pixels in that rectangle as a 24-bit BMP file (viewer_steps.cpp).
void captureScreenArea(int left, int top, int width, int height, const std::string& path);

// Argument helpers for step routines.
const std::string& arg(const Step& s, std::size_t i, const char* what);
long long number(const std::string& word, const char* what);

}  // namespace sandbox
