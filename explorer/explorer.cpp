// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The interleaving explorer: plays seeded random programs of client
// activity (explorer/program.h) against the real plug-in DLLs, each in a
// sandbox process of its own, and reports what any program found: a check
// that failed, a host error, a crash, a deadlock. A failing program is
// shrunk to a short one that still fails the same way and written out as a
// scenario that the sandbox plays again.
//
//   explorer --sandbox SANDBOX.exe --plugins BIN --work DIR
//            [--seeds FIRST-LAST | --seed N] [--minutes M] [--no-shrink]
//            [--shrink-minutes M] [--first-finding] [--expect-finding]
//   explorer --print SEED
//
// With --minutes it runs seeds from FIRST on until the time is up (a
// campaign); otherwise every seed of the range. It prints the programs run,
// the kinds of steps and the pairs of consecutive kinds they covered, the
// share of the client's acts that overlapped the protocols' work, and every
// finding; the exit status is 1 when there was one. --first-finding stops
// at the first one. A finding's shrinking stops after --shrink-minutes
// (default 20) with the shortest program so far. --expect-finding is for plug-ins with a fault planted
// on purpose: it stops at the first finding, unshrunk, and fails when no
// program found anything. --print writes a seed's program and plays nothing.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "explorer/program.h"

namespace {

struct Options {
    std::string sandbox, plugins, work;
    std::uint64_t first = 1, last = 20;
    double minutes = 0;
    bool shrink = true;
    unsigned shrinkMinutes = 20;  // a finding's shrinking stops after this, with what it has
    bool firstFinding = false;
    bool expectFinding = false;
};

struct Outcome {
    bool failed = false;
    std::string signature;  // what kind of failure, for shrinking
    std::string detail;     // the lines that say what went wrong
    std::set<int> overlapping;  // the program's lines during which protocol work ran
    // The sandbox said what went wrong (a finding, a host error, a failed
    // step), or the program deadlocked or crashed: not a program that
    // could not be played at all.
    bool explained = false;
};

// What the sandbox's last check reported of the steps that overlapped the
// protocols' work.
std::set<int> overlappingLines(const std::string& log) {
    static const std::string label = "steps overlapping protocol work:";
    std::set<int> lines;
    const auto at = log.rfind(label);
    if (at == std::string::npos) return lines;
    std::istringstream in(log.substr(at + label.size(), log.find('\n', at) - at - label.size()));
    int line = 0;
    while (in >> line) lines.insert(line);
    return lines;
}

[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr,
                 "explorer: %s\nusage: explorer --sandbox SANDBOX.exe --plugins BIN --work DIR "
                 "[--seeds FIRST-LAST | --seed N] [--minutes M] [--no-shrink] [--shrink-minutes M] [--first-finding] [--expect-finding]\n"
                 "       explorer --print SEED\n",
                 message);
    std::exit(2);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string n = fd.cFileName;
            if (n == "." || n == "..") continue;
            const std::string p = folder + "\\" + n;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(p);
            else {
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(p.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// The folder and those above it that are missing.
bool makeFolders(const std::string& folder) {
    if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    const auto slash = folder.find_last_of("\\/");
    if (slash == std::string::npos || slash == 0 || folder[slash - 1] == ':') return false;
    return makeFolders(folder.substr(0, slash)) && CreateDirectoryA(folder.c_str(), nullptr);
}

// `text` with every occurrence of `folder` (in any case) as "DIR".
std::string withoutFolder(std::string text, const std::string& folder) {
    if (folder.empty()) return text;
    auto lowered = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string f = lowered(folder);
    for (std::size_t at = lowered(text).find(f); at != std::string::npos; at = lowered(text).find(f, at + 3))
        text.replace(at, folder.size(), "DIR");
    return text;
}

// The lines of the sandbox's output that tell the failure, and a signature
// without what varies from run to run: the numbers (handles, times, line
// numbers) and the folder the program was played in, so that a shrunk
// candidate, played elsewhere, fails the same way.
Outcome outcomeOf(DWORD exitCode, const std::string& log, const std::string& folder) {
    Outcome o;
    o.failed = exitCode != 0;
    if (!o.failed) return o;
    std::istringstream lines(log);
    std::string line, first;
    bool inFindings = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool finding = inFindings && line.rfind("    ", 0) == 0;
        if (line.rfind("sandbox:", 0) == 0 || finding || line.find("HOST ERROR") != std::string::npos) {
            o.detail += line + "\n";
            if (first.empty() || (first.find("finding(s):") != std::string::npos && finding)) first = line;
        }
        if (line.find("finding(s):") != std::string::npos) inFindings = true;
    }
    o.explained = !first.empty() || exitCode == 124 || exitCode > 2;
    if (exitCode == 124) first = "deadlock";
    else if (first.empty()) first = "exit status " + std::to_string(exitCode);
    first = withoutFolder(first, folder);
    for (char c : first)
        if (!std::isdigit(static_cast<unsigned char>(c))) o.signature += c;
    if (o.detail.empty()) o.detail = "exit status " + std::to_string(exitCode) + "\n";
    return o;
}

// Plays `scenario` in a sandbox of its own; its output goes to `folder`\log.txt.
Outcome play(const Options& opt, const std::string& scenario, const std::string& folder) {
    removeTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string programFile = folder + "\\program.scenario";
    {
        std::ofstream out(programFile, std::ios::binary);
        out << scenario;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE log = CreateFileA((folder + "\\log.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = log;
    si.hStdError = log;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string command = "\"" + opt.sandbox + "\" --plugins \"" + opt.plugins + "\" --scenario \"" + programFile +
                          "\" --out \"" + folder + "\\out\"";
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(log);
        return {true, "cannot start the sandbox", "cannot start " + opt.sandbox + "\n", {}};
    }
    DWORD code = 0;
    // The sandbox reports a deadlock itself (exit status 124) within its
    // bound; a program that outlives this one is hung somewhere else.
    if (WaitForSingleObject(pi.hProcess, 10 * 60 * 1000) == WAIT_TIMEOUT) {
        TerminateProcess(pi.hProcess, 125);
        WaitForSingleObject(pi.hProcess, INFINITE);
        code = 125;
    } else {
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(log);
    const std::string output = readText(folder + "\\log.txt");
    Outcome o = outcomeOf(code, output, folder);
    o.overlapping = overlappingLines(output);
    if (code == 125) o = {true, "hung", "the sandbox did not end within 10 minutes\n", {}};
    return o;
}

// Fails the same way at least once in `tries` runs: a race shows now and then.
bool stillFails(const Options& opt, explorer::Program candidate, const std::string& signature, const std::string& folder,
                int tries) {
    for (int i = 0; i < tries; ++i)
        if (play(opt, candidate.text(), folder).signature == signature) return true;
    return false;
}

// Delta debugging over the body's lines.
explorer::Program shrink(const Options& opt, explorer::Program program, const std::string& signature,
                         const std::string& folder) {
    std::size_t parts = 2;
    const DWORD start = GetTickCount();
    const DWORD bound = opt.shrinkMinutes * 60000;
    while (program.body.size() >= 1 && GetTickCount() - start < bound) {
        const std::size_t n = program.body.size();
        const std::size_t chunk = (n + parts - 1) / parts;
        bool reduced = false;
        for (std::size_t at = 0; at < n && GetTickCount() - start < bound; at += chunk) {
            explorer::Program candidate = program;
            candidate.body.erase(candidate.body.begin() + static_cast<std::ptrdiff_t>(at),
                                 candidate.body.begin() + static_cast<std::ptrdiff_t>(std::min(n, at + chunk)));
            if (stillFails(opt, candidate, signature, folder, 3)) {
                program = candidate;
                parts = std::max<std::size_t>(parts - 1, 2);
                reduced = true;
                std::printf("  shrunk to %zu body lines\n", program.body.size());
                std::fflush(stdout);
                break;
            }
        }
        if (!reduced) {
            if (chunk <= 1) break;
            parts = std::min(parts * 2, n);
        }
    }
    return program;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage((a + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--sandbox") o.sandbox = next();
        else if (a == "--plugins") o.plugins = next();
        else if (a == "--work") o.work = next();
        else if (a == "--seed") o.first = o.last = std::stoull(next());
        else if (a == "--seeds") {
            const std::string r = next();
            const auto dash = r.find('-');
            if (dash == std::string::npos) usage("--seeds FIRST-LAST");
            o.first = std::stoull(r.substr(0, dash));
            o.last = std::stoull(r.substr(dash + 1));
        } else if (a == "--minutes") o.minutes = std::stod(next());
        else if (a == "--no-shrink") o.shrink = false;
        else if (a == "--first-finding") o.firstFinding = true;
        else if (a == "--shrink-minutes") o.shrinkMinutes = static_cast<unsigned>(std::stoul(next()));
        else if (a == "--expect-finding") o.expectFinding = o.firstFinding = true, o.shrink = false;
        else usage(("unknown argument " + a).c_str());
    }
    if (o.sandbox.empty() || o.plugins.empty() || o.work.empty()) usage("--sandbox, --plugins and --work are required");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--print") {
        std::printf("%s", explorer::generate(std::stoull(argv[2])).text().c_str());
        return 0;
    }
    const Options opt = parse(argc, argv);
    if (!makeFolders(opt.work)) {
        std::fprintf(stderr, "explorer: cannot make the folder %s\n", opt.work.c_str());
        return 2;
    }
    std::map<std::string, int> kinds;
    std::set<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> findings;
    const DWORD start = GetTickCount();
    std::uint64_t programs = 0;
    unsigned long long acts = 0, overlapping = 0;  // the client's acts, and those during protocol work
    for (std::uint64_t seed = opt.first;; ++seed) {
        if (opt.minutes > 0) {
            if (GetTickCount() - start >= opt.minutes * 60000) break;
        } else if (seed > opt.last) {
            break;
        }
        const explorer::Program program = explorer::generate(seed);
        const std::string folder = opt.work + "\\seed-" + std::to_string(seed);
        const DWORD began = GetTickCount();
        const Outcome outcome = play(opt, program.text(), folder);
        const DWORD took = GetTickCount() - began;
        ++programs;
        const std::vector<std::string> k = program.kinds();
        for (std::size_t i = 0; i < k.size(); ++i) {
            ++kinds[k[i]];
            if (i > 0) pairs.insert({k[i - 1], k[i]});
        }
        for (int line : program.clientLines()) {
            ++acts;
            if (outcome.overlapping.count(line)) ++overlapping;
        }
        std::printf("seed %llu (%s, %zu steps, %lu.%lu s): %s\n", static_cast<unsigned long long>(seed),
                    program.library.c_str(), program.body.size() + program.ending.size(),
                    static_cast<unsigned long>(took / 1000), static_cast<unsigned long>(took % 1000 / 100),
                    outcome.failed ? "FINDING" : "ok");
        std::fflush(stdout);
        if (!outcome.failed) {
            removeTree(folder);
            continue;
        }
        std::printf("%s", outcome.detail.c_str());
        std::string report = "seed " + std::to_string(seed) + ": " + outcome.signature;
        if (opt.expectFinding && !outcome.explained) {
            std::printf("explorer: the program could not be played as it should (%s): no finding of a planted fault\n",
                        outcome.detail.c_str());
            return 2;
        }
        if (opt.expectFinding)
            std::printf("the planted fault was found by seed %llu, the %llu%s program played\n",
                        static_cast<unsigned long long>(seed), static_cast<unsigned long long>(programs),
                        programs == 1 ? "st" : programs == 2 ? "nd" : programs == 3 ? "rd" : "th");
        if (opt.shrink) {
            const explorer::Program small = shrink(opt, program, outcome.signature, folder + "-shrinking");
            removeTree(folder + "-shrinking");
            const std::string file = folder + "\\shrunk.scenario";
            std::ofstream(file, std::ios::binary) << small.text();
            std::printf("shrunk program (%s), played again by:\n  sandbox --plugins BIN --scenario %s --out DIR\n%s",
                        file.c_str(), file.c_str(), small.text().c_str());
            report += " (shrunk to " + std::to_string(small.body.size()) + " lines: " + file + ")";
        }
        findings.push_back(report);
        std::fflush(stdout);
        if (opt.firstFinding) break;
    }
    std::printf("\n%llu programs in %lu s\n", static_cast<unsigned long long>(programs),
                static_cast<unsigned long>((GetTickCount() - start) / 1000));
    std::printf("step kinds covered: %zu\n", kinds.size());
    for (const auto& [kind, n] : kinds) std::printf("  %-22s %d\n", kind.c_str(), n);
    std::printf("pairs of consecutive kinds covered: %zu of %zu\n", pairs.size(), kinds.size() * kinds.size());
    std::printf("client acts during protocol work: %llu of %llu (%llu %%)\n", overlapping, acts,
                acts ? overlapping * 100 / acts : 0);
    std::printf("findings: %zu\n", findings.size());
    for (const auto& f : findings) std::printf("  %s\n", f.c_str());
    if (opt.expectFinding) {
        if (findings.empty()) std::printf("no program found the planted fault\n");
        return findings.empty() ? 1 : 0;
    }
    return findings.empty() ? 0 : 1;
}
