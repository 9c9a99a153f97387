// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The sandbox front end: loads plug-ins like the client does and plays a
// scenario, printing a transcript and, on request, the host's state as JSON.
//
//   sandbox --plugins DIR [--scenario FILE] [--out DIR] [--relocate]
//
// Without a scenario it loads every plug-in of DIR, raises
// "Miranda/System/ModulesLoaded", prints what they registered as JSON and
// unloads them. --relocate loads every DLL of DIR away from its preferred
// base, as Windows may (sandbox/relocation.h), and says at the end where
// each one went.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sandbox/host.h"
#include "sandbox/relocation.h"
#include "sandbox/scenario.h"

namespace {

// Asked for, the usage goes to standard output and succeeds; after a wrong
// argument it goes to standard error with exit status 2.
int usage(const char* message) {
    std::ostream& out = message ? std::cerr : std::cout;
    if (message) out << "sandbox: " << message << "\n";
    out << "usage: sandbox --plugins DIR [--scenario FILE] [--out DIR] [--relocate]\n\n"
           "  --relocate  every DLL of DIR is loaded away from its preferred base\n\nscenario steps:\n"
        << sandbox::stepUsage();
    return message ? 2 : 0;
}

bool isFolder(const std::string& p) {
    const DWORD a = GetFileAttributesA(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string fullPath(const std::string& p) {
    char buf[MAX_PATH];
    const DWORD n = GetFullPathNameA(p.c_str(), MAX_PATH, buf, nullptr);
    return n && n < MAX_PATH ? std::string(buf) : p;
}

// Where each DLL of the folder went, on standard error (the transcript
// stays as without --relocate); false when one was loaded at its preferred
// base after all.
bool relocationReport() {
    bool moved = true;
    for (const sandbox::RelocatedDll& d : sandbox::relocatedDlls()) {
        if (!d.loadedAt) continue;
        const std::string name = d.path.substr(d.path.find_last_of('\\') + 1);
        char line[160];
        std::snprintf(line, sizeof line, "%s loaded at 0x%llx, its preferred base 0x%llx", name.c_str(),
                      static_cast<unsigned long long>(d.loadedAt), static_cast<unsigned long long>(d.preferred));
        std::cerr << "sandbox: " << line << "\n";
        if (d.loadedAt == d.preferred) {
            std::cerr << "sandbox: " << name << " was not relocated\n";
            moved = false;
        }
    }
    return moved;
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugins, scenarioFile, out;
    bool relocate = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                usage((std::string(what) + " needs a value").c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--plugins")
            plugins = next("--plugins");
        else if (a == "--scenario")
            scenarioFile = next("--scenario");
        else if (a == "--out")
            out = next("--out");
        else if (a == "--relocate")
            relocate = true;
        else if (a == "--help" || a == "-h")
            return usage(nullptr);
        else
            return usage(("unknown argument " + a).c_str());
    }
    if (plugins.empty()) return usage("--plugins is required");
    if (!isFolder(plugins)) {
        std::cerr << "sandbox: plug-in folder not found: " << plugins << "\n";
        return 1;
    }
    plugins = fullPath(plugins);
    std::string error;
    if (relocate && !sandbox::relocateDllsOf(plugins, &error)) {
        std::cerr << "sandbox: " << error << "\n";
        return 1;
    }

    sandbox::Scenario scenario;
    std::string name = "(default)";
    if (scenarioFile.empty()) {
        scenario = sandbox::parseScenario("load-all\nmodules-loaded\ndump\nunload\n");
    } else {
        std::ifstream in(scenarioFile, std::ios::binary);
        if (!in) {
            std::cerr << "sandbox: cannot read scenario file " << scenarioFile << "\n";
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        scenario = sandbox::parseScenario(text.str());
        name = scenarioFile;
        if (!scenario.error.empty()) {
            std::cerr << "sandbox: " << name << ":" << scenario.errorLine << ": " << scenario.error << "\n";
            return 1;
        }
    }
    if (!out.empty()) {
        CreateDirectoryA(out.c_str(), nullptr);
        if (!isFolder(out)) {
            std::cerr << "sandbox: cannot create output folder " << out << "\n";
            return 1;
        }
        out = fullPath(out);
    }

    if (!scenarioFile.empty())
        std::cout << "Transcript of " << name << ":\n"
                     "each step as \"[N] step\", N being the number of its line in the file, and under it\n"
                     "what it did (nothing under a step that changed nothing to show); the file's echo\n"
                     "steps stand as headings.\n";
    sandbox::ScenarioContext ctx;
    ctx.pluginFolder = plugins;
    ctx.outFolder = out;
    ctx.transcript = &std::cout;
    const bool ok = sandbox::runScenario(scenario, ctx, name, &error);
    // The client's exit: every plug-in stopped, then what they left behind.
    sandbox::Host& host = sandbox::Host::get();
    const std::size_t errorsBefore = host.records().hostErrors.size();
    host.finish();
    const std::vector<std::string> leftBehind(host.records().hostErrors.begin() + errorsBefore,
                                              host.records().hostErrors.end());
    host.reset();
    if (!ok) {
        std::cerr << "sandbox: " << error << "\n";
        return 1;
    }
    if (!leftBehind.empty()) {
        for (const auto& e : leftBehind) std::cerr << "sandbox: host error at exit: " << e << "\n";
        return 1;
    }
    if (relocate && !relocationReport()) return 1;
    if (!out.empty()) std::cout << "output folder: " << out << "\n";
    return 0;
}
