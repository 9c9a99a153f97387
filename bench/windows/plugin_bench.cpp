// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Benchmarks and load runs of the two plug-ins in the sandbox host, under
// Wine: plug-in start-up, the arrival step against the size of a contact's
// history, opening a viewer, import throughput against records x contacts,
// and two load runs that account for every file, entry and event. Run by
// scripts/bench.sh (never by ctest: figures, not pass/fail, except the load
// runs, which exit non-zero when something is not accounted for).
//   plugin_bench startup | arrival | arrival-one EARLIER on|off [REPEATS] | busy-arrival [SECONDS]
//                | viewer | viewer-one FILES [REPEATS]
//                | viewer-floor FILES [REPEATS]
//                | import [MAX_SECONDS [dialog]] | import-one RECORDS CONTACTS [REPEATS [dialog]]
//                | exit-fading-popups [POPUPS [FADE_MS]] | delete-during-slow-search [MS [TAKEN]]
//                | load-arrivals | load-import
// The DLLs are loaded as shipped: stripped copies in bin\shipped, which the
// build makes (bench/windows/CMakeLists.txt), or from the folder that
// PLUGIN_BENCH_PLUGINS names (a Windows path), laid out the same way: the
// DLLs of another commit, for a before-and-after in one run.
// The imports run with the clock standing still, so that the progress
// dialog never comes up, or with `dialog` on the real clock: the dialog's
// stand-in is then shown after a second and asked about Cancel as the
// import asks it, as a user sees it.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "facetrove/history_names.h"
#include "facetrove/resource.h"
#include "facetrove/sha1.h"
#include "host/host_names.h"
#include "host/host_records.h"
#include "icq_fixture.h"
#include "sandbox/heap_calls.h"
#include "sandbox/host.h"
#include "sandbox/intercept.h"
#include "sandbox/plugin.h"
#include "sandbox/popups.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/protocols.h"
#include "sandbox/shares.h"
#include "stack_sampler.h"

namespace names = host::names;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

sandbox::Host& host() { return sandbox::Host::get(); }

// Profiling only the measured work (the timed sections of the arrival,
// viewer, start-up and import runs):
// - PLUGIN_BENCH_PERF_CONTROL names the control FIFO of
//   `perf record -D -1 --control fifo:FIFO` (as a Windows path, e.g.
//   Z:\tmp\ctl): the sections are bracketed by "enable" and "disable", so
//   that perf samples them and not the setting up around them;
// - PLUGIN_BENCH_SAMPLES names a file for the stack samples of the sections
//   (stack_sampler.h; bench/windows/fold_samples.py names and folds them).
void perfControl(const char* command) {
    static const char* fifo = std::getenv("PLUGIN_BENCH_PERF_CONTROL");
    if (!fifo) return;
    HANDLE f = CreateFileA(fifo, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    const std::string line = std::string(command) + "\n";
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    CloseHandle(f);
}
void sectionBegins() {
    perfControl("enable");
    bench::StackSampler::get().begin();
}
void sectionEnds() {
    bench::StackSampler::get().end();
    perfControl("disable");
}
sandbox::Database& db() { return host().db(); }

std::string binFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.rfind('\\') + 1);
}

void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(folder + name + "\\");
            else
                DeleteFileA((folder + name).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

void makeFolders(const std::string& folder) {
    for (std::size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
        CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
}

void writeFile(const std::string& path, const std::string& bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(f);
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

std::string readFile(const std::string& path) {
    std::string s;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return s;
    char buf[4096];
    DWORD n;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) s.append(buf, n);
    CloseHandle(f);
    return s;
}

// A fresh work folder under the temporary folder.
std::string workFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string path = std::string(base) + "plugin-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
    removeTree(path);
    makeFolders(path);
    return path;
}

// The DLLs as shipped: stripped copies that the build makes in bin\shipped
// (the plug-ins with the image libraries beside them, as in the client's
// Plugins folder).
std::string shippedFolder() {
    if (const char* other = std::getenv("PLUGIN_BENCH_PLUGINS")) {
        std::string folder = other;
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        return folder;
    }
    return binFolder() + "shipped\\";
}

bool shippedCopiesPresent() {
    for (const char* dll : {"facetrove.dll", "ledgerlift.dll", "Pictoforge.dll", "png2dib.dll"})
        if (GetFileAttributesA((shippedFolder() + dll).c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::fprintf(stderr, "plugin_bench: %s%s is missing: build the target plugin_bench, which strips the DLLs into it\n",
                         shippedFolder().c_str(), dll);
            return false;
        }
    return true;
}

// The plug-ins load from `pluginFolder`: the shipped folder (with the image
// libraries beside facetrove.dll) or a folder holding a bare copy.
std::string pluginFolder;

bool loadPlugin(const std::string& file) {
    std::string error;
    if (pluginFolder.empty()) pluginFolder = shippedFolder();
    if (!host().load(pluginFolder + file, &error)) {
        std::fprintf(stderr, "plugin_bench: %s does not load: %s\n", file.c_str(), error.c_str());
        return false;
    }
    return true;
}

host::Contact addContact(const std::string& protocol, std::uint32_t id) {
    sandbox::protocols().add(protocol);
    const auto c = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
    host().call(names::kAddToContact, c, protocol.c_str());
    sandbox::protocols().find(protocol)->identifiers[c] = sandbox::ContactIdentifier::dword(id);
    sandbox::protocols().displayNames[c] = "Bob";
    return c;
}

std::string digestText(const std::string& bytes) {
    std::uint8_t digest[20];
    facetrove::sha1Digest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), digest);
    char text[40] = {};
    host::Base64Request r{text, sizeof text, digest, 20};
    host().call(names::kBase64Encode, 0, &r);
    return text;
}

// `count` history files with their index entries, one second apart, written
// directly (not through arrivals) so that large histories are quick to make.
void seedHistory(host::Contact c, const std::string& folder, int count) {
    makeFolders(folder);
    facetrove::CalendarTime t{2000, 1, 1, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const std::string name = facetrove::timeStampedName(t, "png");
        const std::string bytes = "earlier picture " + std::to_string(i);
        writeFile(folder + name, bytes);
        db().setText(c, "AvatarsHistory", name, digestText(bytes));
        facetrove::stepOneSecond(t);
    }
}

// The host traffic of one duplicate check, without the plug-in: enumerate
// the contact's index and read (and release) every entry.
host::Contact g_enumContact = 0;
int HOST_CDECL readEntry(const char* name, host::LParam) {
    host::SettingValue value{};
    value.type = host::kTypeText;
    host::SettingRequest request{"AvatarsHistory", name, &value};
    if (host().call(names::kGetSetting, g_enumContact, &request) == 0) host().call(names::kFreeVariant, 0, &value);
    return 0;
}
double duplicateCheckHostCalls(host::Contact c) {
    g_enumContact = c;
    host::EnumSettingsRecord request{readEntry, 0, "AvatarsHistory", 0};
    const auto t = Clock::now();
    host().call(names::kEnumSettings, c, &request);
    return secondsSince(t);
}

void historyOptions(const std::string& history, bool duplicates) {
    db().setText(0, "Facetrove", "History_Folder", history);
    db().setByte(0, "Facetrove", "Avatars_History", 1);
    db().setByte(0, "Facetrove", "Duplicated", duplicates ? 1 : 0);
}

// ---- start-up ----

// A copy of facetrove.dll alone in the work folder: no image library.
void bareFacetrove(const std::string& work) {
    makeFolders(work + "plugin\\");
    CopyFileA((shippedFolder() + "facetrove.dll").c_str(), (work + "plugin\\facetrove.dll").c_str(), FALSE);
    CopyFileA((shippedFolder() + "ledgerlift.dll").c_str(), (work + "plugin\\ledgerlift.dll").c_str(), FALSE);
    pluginFolder = work + "plugin\\";
}

// The library load alone (LoadLibrary and FreeLibrary, no entry point called).
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double libraryLoad(const std::string& path, int reps) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        const auto t = Clock::now();
        HMODULE m = LoadLibraryA(path.c_str());
        FreeLibrary(m);
        times.push_back(secondsSince(t));
    }
    return median(times);
}

// A window made as facetrove's Load makes its action window (a hidden tool
// window of the "static" class, its procedure replaced): what Wine's window
// creation alone costs, the reference for the rest of Load.
WNDPROC g_staticProcedure = nullptr;
LRESULT CALLBACK actionProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return CallWindowProcA(g_staticProcedure, w, m, wp, lp);
}
double actionWindowCreation(int reps) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        const auto t = Clock::now();
        HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, "static", "Facetrove actions", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        g_staticProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(actionProcedure)));
        times.push_back(secondsSince(t));
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_staticProcedure));
        DestroyWindow(w);
    }
    return median(times);
}

// LoadLibraryA of a file that is not there, as Load looks for each optional
// image library beside the plug-in when none is installed.
double missingLibraryLookup(const std::string& folder, int reps) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        const auto t = Clock::now();
        HMODULE m = LoadLibraryA((folder + "Pictoforge.dll").c_str());
        times.push_back(secondsSince(t));
        if (m) FreeLibrary(m);
    }
    return median(times);
}

void startupProtocols() {
    sandbox::protocols().add("ICQ");
    sandbox::protocols().add("JABBER");
}

int startup() {
    const int reps = 50;
    const std::string work = workFolder();
    for (int setup = 0; setup < 2; ++setup)
    for (const char* dll : {"facetrove.dll", "ledgerlift.dll"}) {
        if (setup == 1 && std::strcmp(dll, "ledgerlift.dll") == 0) continue;
        if (setup == 0) pluginFolder = shippedFolder();
        else bareFacetrove(work);
        const bool facetrove = std::strcmp(dll, "facetrove.dll") == 0;
        std::vector<double> loads, loadeds, loadAlone, window, pictoforge, absent;
        for (int i = 0; i < reps; ++i) {
            // As the client starts it: the library loaded, then Load.
            host().reset();
            startupProtocols();
            auto t = Clock::now();
            if (!loadPlugin(dll)) return 1;
            loads.push_back(secondsSince(t));
            t = Clock::now();
            host().modulesLoaded();
            loadeds.push_back(secondsSince(t));
            // Load by itself: the library already loaded (and its imports
            // patched) by the host's opening of it.
            host().reset();
            startupProtocols();
            std::string error;
            auto plugin = sandbox::Plugin::open(pluginFolder + dll, &error);
            if (!plugin) {
                std::fprintf(stderr, "plugin_bench: %s\n", error.c_str());
                return 1;
            }
            sectionBegins();
            t = Clock::now();
            plugin->load(host().link());
            loadAlone.push_back(secondsSince(t));
            sectionEnds();
            plugin->stop();
            plugin.reset();
            // What facetrove's Load must do in any case, measured alone in
            // the same repetitions: create its action window, and load
            // Pictoforge.dll beside it, or look for it and for png2dib.dll
            // there in vain (the bare copy's folder has neither).
            if (facetrove) {
                window.push_back(actionWindowCreation(1));
                if (setup == 0) pictoforge.push_back(libraryLoad(pluginFolder + "Pictoforge.dll", 1));
                else absent.push_back(missingLibraryLookup(pluginFolder, 1));
            }
        }
        host().reset();
        const double library = libraryLoad(pluginFolder + dll, reps);
        std::printf("startup %-15s %-20s library load alone %8.1f us   Load with the library load %8.1f us   "
                    "Load alone %8.1f us   ModulesLoaded %8.1f us   (medians of %d)\n",
                    dll, !facetrove ? "" : setup == 0 ? "(image library)" : "(no image library)",
                    1e6 * library, 1e6 * median(loads), 1e6 * median(loadAlone), 1e6 * median(loadeds), reps);
        if (facetrove && setup == 0)
            std::printf("        in the same repetitions: action window alone (a hidden \"static\" tool window, procedure "
                        "replaced) %8.1f us   Pictoforge.dll library load alone %8.1f us\n",
                        1e6 * median(window), 1e6 * median(pictoforge));
        if (facetrove && setup == 1)
            std::printf("        in the same repetitions: action window alone (a hidden \"static\" tool window, procedure "
                        "replaced) %8.1f us   an absent library looked for %8.1f us\n",
                        1e6 * median(window), 1e6 * median(absent));
    }
    pluginFolder.clear();
    host().reset();
    removeTree(work);
    return 0;
}

// ---- arrival step ----

// Arrivals of new pictures for a contact whose history already holds
// `earlier` entries with their files: prints the mean time of one.
bool arrivalRun(const std::string& work, int earlier, bool duplicates, int reps) {
    host().reset();
    const std::string history = work + "H" + std::to_string(earlier) + (duplicates ? "d" : "") + "\\";
    historyOptions(history, duplicates);
    const host::Contact c = addContact("ICQ", 321);
    seedHistory(c, history + "ICQ\\321\\", earlier);
    if (!loadPlugin("facetrove.dll")) return false;
    host().modulesLoaded();
    sandbox::answers().clock = sandbox::LocalTime{2010, 5, 5, 12, 0, 0, 0};
    const std::string in = work + "arrived.png";
    double total = 0;
    for (int i = 0; i < reps; ++i) {
        writeFile(in, "a new picture " + std::to_string(i));
        sandbox::answers().clock->second = i % 60;
        sandbox::answers().clock->minute = i / 60;
        sectionBegins();
        const auto t = Clock::now();
        sandbox::protocols().ackAvatar("ICQ", c, host::kAckSuccess, in);
        total += secondsSince(t);
        sectionEnds();
    }
    const std::size_t entries = db().names(c, "AvatarsHistory").size();
    if (entries != static_cast<std::size_t>(earlier + reps)) {
        std::fprintf(stderr, "plugin_bench: %zu entries, expected %d\n", entries, earlier + reps);
        return false;
    }
    const double hostCalls = duplicateCheckHostCalls(c);
    std::printf("arrival duplicates %-3s earlier entries %6d   %10.1f us per arrival (mean of %d);"
                "   the host calls of one duplicate check alone: %10.1f us\n",
                duplicates ? "on" : "off", earlier, 1e6 * total / reps, reps, 1e6 * hostCalls);
    host().reset();
    removeTree(history);
    return true;
}

int arrival() {
    const std::string work = workFolder();
    bareFacetrove(work);
    for (bool duplicates : {true, false})
        for (int earlier : {0, 100, 1000, 10000})
            if (!arrivalRun(work, earlier, duplicates, earlier >= 10000 ? 10 : 40)) return 1;
    removeTree(work);
    return 0;
}

int arrivalOne(int earlier, bool duplicates, int reps) {
    const std::string work = workFolder();
    bareFacetrove(work);
    const bool ok = arrivalRun(work, earlier, duplicates, reps);
    removeTree(work);
    return ok ? 0 : 1;
}

// ---- an arrival while the interface thread is busy ----

// A picture arrives on a protocol's thread for a contact whose viewer is
// open, while the interface thread is busy for `busySeconds` (an import runs
// on it) and handles no message: prints how long the protocol's thread was
// inside the acknowledgement. The viewer must list the picture once the
// interface thread is free again.
int busyArrival(double busySeconds) {
    const std::string work = workFolder();
    bareFacetrove(work);
    host().reset();
    historyOptions(work + "B\\", true);
    const host::Contact c = addContact("ICQ", 321);
    sandbox::protocols().find("ICQ")->threads = 1;
    if (!loadPlugin("facetrove.dll")) return 1;
    host().modulesLoaded();
    host().call(names::kFacetroveContactMenuItem, c, 0);
    HWND window = FindWindowA(nullptr, "Avatars History: Bob");
    if (!window) {
        std::fprintf(stderr, "plugin_bench: no viewer opened\n");
        return 1;
    }
    const std::string in = work + "arrived.png";
    writeFile(in, "a picture that arrives while the interface thread is busy");
    sandbox::protocols().beginBurst();
    sandbox::protocols().ackAvatar("ICQ", c, host::kAckSuccess, in);
    sandbox::protocols().releaseBurst();
    Sleep(static_cast<DWORD>(busySeconds * 1000));  // busy: no message handled
    sandbox::protocols().settle();
    const std::vector<sandbox::ProtocolJob> jobs = sandbox::protocols().jobs();
    const LRESULT lines = SendDlgItemMessageA(window, IDC_FT_VIEWER_LIST, LB_GETCOUNT, 0, 0);
    if (jobs.empty() || lines != 1) {
        std::fprintf(stderr, "plugin_bench: %zu protocol jobs, the viewer shows %ld lines (1 expected)\n", jobs.size(),
                     static_cast<long>(lines));
        return 1;
    }
    for (const sandbox::ProtocolJob& job : jobs)
        std::printf("arrival while the interface thread is busy for %.0f s, on the protocol thread: %s took %lu ms\n",
                    busySeconds, job.what.c_str(), job.netMilliseconds);
    SendMessageA(window, WM_CLOSE, 0, 0);
    host().reset();
    removeTree(work);
    return 0;
}

// ---- viewer ----

// Opening the viewer of a contact with `files` history files: prints the
// mean time of one opening.
bool viewerRun(const std::string& work, int files, int reps) {
    host().reset();
    const std::string history = work + "V" + std::to_string(files) + "\\";
    historyOptions(history, true);
    const host::Contact c = addContact("ICQ", 321);
    seedHistory(c, history + "ICQ\\321\\", files);
    if (!loadPlugin("facetrove.dll")) return false;
    host().modulesLoaded();
    double total = 0;
    for (int i = 0; i < reps; ++i) {
        sectionBegins();
        const auto t = Clock::now();
        host().call(names::kFacetroveContactMenuItem, c, 0);
        total += secondsSince(t);
        sectionEnds();
        HWND window = FindWindowA(nullptr, "Avatars History: Bob");
        if (!window) {
            std::fprintf(stderr, "plugin_bench: no viewer opened\n");
            return false;
        }
        const LRESULT lines = SendDlgItemMessageA(window, IDC_FT_VIEWER_LIST, LB_GETCOUNT, 0, 0);
        if (lines != files) {
            std::fprintf(stderr, "plugin_bench: viewer shows %ld lines of %d\n", static_cast<long>(lines), files);
            return false;
        }
        SendMessageA(window, WM_CLOSE, 0, 0);
    }
    std::printf("viewer open on %5d files   %10.1f us (mean of %d)\n", files, 1e6 * total / reps, reps);
    host().reset();
    removeTree(history);
    return true;
}

int viewer() {
    const std::string work = workFolder();
    bareFacetrove(work);
    for (int files : {10, 100, 1000})
        if (!viewerRun(work, files, files >= 1000 ? 5 : 20)) return 1;
    removeTree(work);
    return 0;
}

int viewerOne(int files, int reps) {
    const std::string work = workFolder();
    bareFacetrove(work);
    const bool ok = viewerRun(work, files, reps);
    removeTree(work);
    return ok ? 0 : 1;
}

// What Wine costs for the calls that opening a viewer cannot do without,
// made by the benchmark itself on the same folder and dialog template: the
// folder listed, the dialog created and shown, its list filled (redraw off)
// with a line per file. No host call, no ordering, no preview.
INT_PTR CALLBACK floorProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

int viewerFloor(int files, int reps) {
    const std::string work = workFolder();
    const std::string folder = work + "F\\ICQ\\321\\";
    host().reset();
    const host::Contact c = addContact("ICQ", 321);
    seedHistory(c, folder, files);
    HMODULE facetrove = LoadLibraryA((shippedFolder() + "facetrove.dll").c_str());
    if (!facetrove) {
        std::fprintf(stderr, "plugin_bench: facetrove.dll does not load\n");
        return 1;
    }
    double listing = 0, dialog = 0, filling = 0;
    for (int i = 0; i < reps; ++i) {
        sectionBegins();
        auto t = Clock::now();
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "*.*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
            while (FindNextFileA(search, &found));
            FindClose(search);
        }
        listing += secondsSince(t);
        t = Clock::now();
        HWND window =
            CreateDialogParamA(facetrove, MAKEINTRESOURCEA(IDD_FT_HISTORY_VIEWER), nullptr, floorProcedure, 0);
        ShowWindow(window, SW_SHOWNORMAL);
        dialog += secondsSince(t);
        t = Clock::now();
        HWND list = GetDlgItem(window, IDC_FT_VIEWER_LIST);
        SendMessageA(list, WM_SETREDRAW, FALSE, 0);
        for (const auto& name : names)
            SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(name.substr(0, name.size() - 4).c_str()));
        SendMessageA(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
        filling += secondsSince(t);
        sectionEnds();
        if (names.size() != static_cast<std::size_t>(files) ||
            SendMessageA(list, LB_GETCOUNT, 0, 0) != static_cast<LRESULT>(files)) {
            std::fprintf(stderr, "plugin_bench: %zu files listed, %d expected\n", names.size(), files);
            return 1;
        }
        DestroyWindow(window);
    }
    FreeLibrary(facetrove);
    std::printf("viewer floor on %5d files   folder listed %8.1f us   dialog created and shown %8.1f us   "
                "list filled %8.1f us   together %8.1f us (means of %d)\n",
                files, 1e6 * listing / reps, 1e6 * dialog / reps, 1e6 * filling / reps,
                1e6 * (listing + dialog + filling) / reps, reps);
    host().reset();
    removeTree(work);
    return 0;
}

// ---- import ----

// Writes a history of `records` messages spread round-robin over numbers
// 1..contacts (or, with `skipped`, over numbers above 10000, which the walk
// reads and passes over: reading alone).
std::string writeImport(const std::string& work, int records, int contacts, bool skipped) {
    icq_fixture::History h;
    for (int i = 0; i < records; ++i) {
        const int number = (skipped ? 20000 : 1) + i % contacts;
        h.add({icq_fixture::kMessage, number, "a message of some forty bytes, as most are", 0, 1000000u + i});
    }
    h.end();
    const std::string base = work + "import-" + std::to_string(records) + "-" + std::to_string(contacts) +
                             (skipped ? "s" : "");
    icq_fixture::writeFile(base + ".dat", h.data());
    icq_fixture::writeFile(base + ".idx", h.index());
    return base + ".dat";
}

// What one import cost beside its time: the plug-in's heap calls, and how
// often it asked the progress dialog whether the user had cancelled.
struct ImportCost {
    double seconds = -1;
    std::uint64_t heapCalls = 0;
    int asks = 0;
};

// One import with `contacts` ICQ Corp contacts already in the host. Only a
// `profiled` import is a section for perf and the stack sampler: the
// reading-alone runs beside it would add samples of reading to the profile
// of a whole import.
ImportCost timeImport(const std::string& path, int contacts, bool dialog, bool profiled) {
    ImportCost cost;
    host().reset();
    if (!loadPlugin("ledgerlift.dll")) return cost;
    for (int n = 1; n <= contacts; ++n) {
        const auto c = static_cast<host::Contact>(host().call(names::kAddContact, 0, 0));
        db().setText(c, "Protocol", "p", "ICQ Corp");
        db().setDword(c, "ICQ Corp", "UIN", static_cast<std::uint32_t>(n));
    }
    sandbox::progressScript().realClock = dialog;
    sandbox::answers().openFile.push_back(path);
    const sandbox::HeapCalls heapBefore = sandbox::heapCalls();
    if (profiled) sectionBegins();
    const auto t = Clock::now();
    host().call(names::kLedgerliftDoMenu, 0, 0);
    cost.seconds = secondsSince(t);
    if (profiled) sectionEnds();
    const sandbox::HeapCalls heapAfter = sandbox::heapCalls();
    cost.heapCalls = heapAfter.allocations - heapBefore.allocations + heapAfter.frees - heapBefore.frees;
    for (const auto& d : sandbox::progressDialogs()) cost.asks += d.asks;
    host().reset();
    return cost;
}

// The contacts a record's lookup visits: the walk stops at the match, and
// the records' numbers 1..contacts are the host's first contacts in order,
// so on average (contacts + 1) / 2. Each visit is three host calls (the
// next contact, its protocol, its "UIN").
double visitedPerRecord(int contacts) { return (contacts + 1) / 2.0; }
constexpr int kHostCallsPerVisit = 3;

void printImport(int records, int contacts, bool dialog, const ImportCost& all, double reading, const char* tail) {
    const double lookups = all.seconds - reading;
    const double visits = double(records) * visitedPerRecord(contacts);
    std::printf("import %7d records %4d contacts %-6s %9.3f s  %10.0f records/s   reading %6.3f s (%4.1f%%)  "
                "host calls %8.3f s   %.1f ns per contact visited (%.1f ns per host call)   heap calls %llu   "
                "asks %d%s\n",
                records, contacts, dialog ? "dialog" : "quiet", all.seconds, records / all.seconds, reading,
                100 * reading / all.seconds, lookups, 1e9 * lookups / visits, 1e9 * lookups / visits / kHostCallsPerVisit,
                static_cast<unsigned long long>(all.heapCalls), all.asks, tail);
}

int import(double maxSeconds, bool dialog) {
    const std::string work = workFolder();
    // Cost per contact visited, from the smallest run: larger runs that
    // would take longer than maxSeconds are estimated, not run.
    double perVisit = 0;
    for (int contacts : {10, 1000})
        for (int records : {10000, 100000, 1000000}) {
            const double estimate = perVisit * records * visitedPerRecord(contacts);
            if (estimate > maxSeconds) {
                std::printf("import %7d records %4d contacts   not run: about %.0f s by the cost per contact "
                            "visited measured above\n",
                            records, contacts, estimate);
                continue;
            }
            const std::string path = writeImport(work, records, contacts, false);
            const std::string skippedPath = writeImport(work, records, contacts, true);
            const ImportCost all = timeImport(path, contacts, dialog, true);
            const ImportCost reading = timeImport(skippedPath, contacts, dialog, false);
            DeleteFileA(path.c_str());
            DeleteFileA(skippedPath.c_str());
            if (all.seconds < 0 || reading.seconds < 0) return 1;
            perVisit = std::max(perVisit, (all.seconds - reading.seconds) / (records * visitedPerRecord(contacts)));
            printImport(records, contacts, dialog, all, reading.seconds, "");
        }
    removeTree(work);
    return 0;
}

// One import size, `repeats` times: the medians of the whole import and of
// reading alone, and reading's share of the whole.
int importOne(int records, int contacts, int repeats, bool dialog) {
    const std::string work = workFolder();
    const std::string path = writeImport(work, records, contacts, false);
    const std::string skippedPath = writeImport(work, records, contacts, true);
    std::vector<double> alls, readings;
    ImportCost last;
    for (int i = 0; i < repeats; ++i) {
        last = timeImport(path, contacts, dialog, true);
        const ImportCost reading = timeImport(skippedPath, contacts, dialog, false);
        if (last.seconds < 0 || reading.seconds < 0) return 1;
        alls.push_back(last.seconds);
        readings.push_back(reading.seconds);
    }
    last.seconds = median(alls);
    const std::string tail = "   (medians of " + std::to_string(repeats) + "; heap calls and asks of the last)";
    printImport(records, contacts, dialog, last, median(readings), tail.c_str());
    removeTree(work);
    return 0;
}

// ---- load runs ----

int settingWrites = 0;
host::Result HOST_CDECL countPhotoWrites(host::WParam, host::LParam l) {
    const auto* w = reinterpret_cast<const host::SettingWrite*>(l);
    if (w && w->module && std::strcmp(w->module, "ContactPhoto") == 0 && w->value.type == host::kTypeText)
        ++settingWrites;
    return 0;
}

bool expect(bool ok, const std::string& what) {
    std::printf("  %-4s %s\n", ok ? "ok" : "FAIL", what.c_str());
    return ok;
}

// 10,000 arrivals for one contact, duplicates on: pictures from a pool,
// each arriving many times; some stored files deleted midway, so that their
// picture is stored again. Every arrival, file and entry is counted.
int loadArrivals() {
    const int arrivals = 10000, pool = 200;
    const std::string work = workFolder();
    const std::string history = work + "History\\";
    const std::string folder = history + "ICQ\\321\\";
    bareFacetrove(work);
    host().reset();
    historyOptions(history, true);
    const host::Contact c = addContact("ICQ", 321);
    if (!loadPlugin("facetrove.dll")) return 1;
    host().modulesLoaded();
    host().hook(names::kEventSettingChanged, countPhotoWrites);
    settingWrites = 0;
    sandbox::answers().clock = sandbox::LocalTime{2010, 1, 1, 0, 0, 0, 0};
    std::map<std::string, std::string> digestOfPicture;
    int deleted = 0;
    const auto t = Clock::now();
    for (int i = 0; i < arrivals; ++i) {
        const std::string bytes = "picture " + std::to_string((i * 7919) % pool);
        const std::string in = work + "arrived-" + std::to_string(i % 3) + ".png";
        writeFile(in, bytes);
        sandbox::answers().clock = sandbox::LocalTime{2010, 1, 1 + i / 86400, (i / 3600) % 24, (i / 60) % 60, i % 60, 0};
        sandbox::protocols().ackAvatar("ICQ", c, host::kAckSuccess, in);
        if (i == arrivals / 2) {
            // Half the stored files go: their pictures count as new again.
            const auto files = filesIn(folder);
            for (std::size_t k = 0; k < files.size(); k += 2, ++deleted) DeleteFileA((folder + files[k]).c_str());
        }
    }
    const double seconds = secondsSince(t);
    const auto files = filesIn(folder);
    const auto entries = db().names(c, "AvatarsHistory");
    bool ok = true;
    ok &= expect(settingWrites == arrivals, std::to_string(settingWrites) + " arrivals recorded of " +
                                                std::to_string(arrivals));
    ok &= expect(files.size() == static_cast<std::size_t>(pool),
                 std::to_string(files.size()) + " files on disk, one per distinct picture (" + std::to_string(pool) + ")");
    ok &= expect(entries.size() == static_cast<std::size_t>(pool + deleted),
                 std::to_string(entries.size()) + " index entries: the pictures, and the " + std::to_string(deleted) +
                     " whose file was deleted and stored again");
    int matching = 0;
    for (const auto& f : files)
        if (db().text(c, "AvatarsHistory", f) == std::optional<std::string>(digestText(readFile(folder + f)))) ++matching;
    ok &= expect(matching == pool, std::to_string(matching) + " files whose entry holds their digest");
    std::printf("load-arrivals: %d arrivals in %.1f s (%.0f per second)\n", arrivals, seconds, arrivals / seconds);
    host().reset();
    removeTree(work);
    return ok ? 0 : 1;
}

// An import of 200,000 records of every kind over 60 numbers (some above
// 10000): contacts, events per contact and the summary are counted.
int loadImport() {
    const int records = 200000;
    const std::string work = workFolder();
    icq_fixture::History h;
    std::map<std::int32_t, std::size_t> expectedEvents;
    std::map<std::int32_t, bool> made;
    const std::uint16_t kinds[] = {1, 4, 12, 20, 3};
    for (int i = 0; i < records; ++i) {
        const std::int32_t number = 2 + (i % 60) * 200;  // 2 .. 11802: the last ten are above 10000
        const std::uint16_t kind = kinds[i % 5 == 4 ? 4 : (i / 7) % 4];
        std::string text = kind == 4 ? "description\xFEhttp://example.org/" + std::to_string(i) : "text " + std::to_string(i);
        h.add({kind, number, text, static_cast<std::uint32_t>(i % 2), 1000000u + i});
        if (number > 10000) continue;
        made[number] = true;
        if (kind == 20) {
            made[1] = true;
            ++expectedEvents[1];
        } else if (kind != 3) {
            ++expectedEvents[number];
        }
    }
    h.end();
    const std::string path = work + "big.dat";
    icq_fixture::writeFile(path, h.data());
    icq_fixture::writeFile(work + "big.idx", h.index());
    host().reset();
    if (!loadPlugin("ledgerlift.dll")) return 1;
    sandbox::answers().openFile.push_back(path);
    const auto t = Clock::now();
    host().call(names::kLedgerliftDoMenu, 0, 0);
    const double seconds = secondsSince(t);

    bool ok = true;
    std::map<std::uint32_t, std::size_t> got;
    std::size_t contacts = 0, events = 0;
    for (auto c : db().contacts()) {
        if (db().text(c, "Protocol", "p") != std::optional<std::string>("ICQ Corp")) continue;
        ++contacts;
        const auto uin = db().number(c, "ICQ Corp", "UIN");
        got[uin.value_or(0)] += db().events(c).size();
        events += db().events(c).size();
    }
    std::size_t expectedTotal = 0;
    bool perContact = true;
    for (auto& [number, n] : expectedEvents) {
        expectedTotal += n;
        perContact &= got[static_cast<std::uint32_t>(number)] == n;
    }
    ok &= expect(contacts == made.size(), std::to_string(contacts) + " contacts, expected " + std::to_string(made.size()));
    ok &= expect(events == expectedTotal, std::to_string(events) + " events, expected " + std::to_string(expectedTotal));
    ok &= expect(perContact, "every contact holds exactly its own events");
    ok &= expect(db().events(0).empty(), "no event on the user's own handle");
    const auto& boxes = host().records().messageBoxes;
    // Every entry counts, the ending one too: 200,001.
    const std::string summary = "Import complete!Total: " + std::to_string(made.size() - 1) + " contacts, " +
                                std::to_string(records + 1) + " messages";
    ok &= expect(boxes.size() == 1 && boxes[0].text == summary,
                 "summary \"" + (boxes.empty() ? std::string("(none)") : boxes[0].text.value_or("")) + "\"");
    std::printf("load-import: %d records in %.1f s (%.0f per second)\n", records, seconds, records / seconds);
    host().reset();
    removeTree(work);
    return ok ? 0 : 1;
}

// The client's exit with `count` of our popups open, kept by the popup
// service on the interface thread and faded out there by its timer over
// `fadeMs`: how long Unload holds the interface thread.
int exitFadingPopups(int count, int fadeMs) {
    const std::string work = workFolder();
    bareFacetrove(work);
    host().reset();
    sandbox::popups().liveOnThisThread();
    sandbox::popups().fadeMilliseconds = fadeMs;
    const host::Contact c = addContact("ICQ", 321);
    if (!loadPlugin("facetrove.dll")) return 1;
    host().modulesLoaded();
    // The protocol will fetch each time it is asked again: "Avatar changed".
    for (int i = 0; i < count; ++i) sandbox::protocols().ackAvatar("ICQ", c, 108, std::nullopt);
    if (sandbox::popups().openCount() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "plugin_bench: %zu popups open, %d expected\n", sandbox::popups().openCount(), count);
        return 1;
    }
    const auto t = Clock::now();
    host().unloadAll();
    const double took = secondsSince(t);
    std::printf("the client's exit with %d popups on the interface thread, fading out over %d ms: Unload took %.0f ms\n",
                count, fadeMs, took * 1000);
    host().reset();
    removeTree(work);
    return 0;
}

// A contact's deletion while another contact's arrival looks for a free
// file name in a folder that answers in `ms` a call (its first `taken` names
// already stand there): how long the deletion holds the interface thread.
int deleteDuringSlowSearch(unsigned ms, int taken) {
    const std::string work = workFolder();
    bareFacetrove(work);
    host().reset();
    const std::string history = work + "H\\";
    historyOptions(history, false);
    sandbox::answers().clock = sandbox::LocalTime{2004, 10, 21, 9, 5, 14, 0};
    const host::Contact searching = addContact("ICQ", 101), deleted = addContact("ICQ", 102);
    sandbox::protocols().find("ICQ")->threads = 1;
    if (!loadPlugin("facetrove.dll")) return 1;
    host().modulesLoaded();
    const std::string in = work + "arrived.png";
    writeFile(in, "a picture that arrives while the other contact is deleted");
    sandbox::protocols().ackAvatar("ICQ", deleted, host::kAckSuccess, in);  // its history, on a quick disk
    const std::string folder = history + "ICQ\\101\\";
    makeFolders(folder);
    facetrove::CalendarTime time{2004, 10, 21, 9, 5, 14, 0};
    for (int i = 0; i < taken; ++i) {
        writeFile(folder + facetrove::timeStampedName(time, "png"), "taken");
        facetrove::stepOneSecond(time);
    }
    sandbox::shares().slow(folder, ms, ms);
    sandbox::protocols().beginBurst();
    sandbox::protocols().ackAvatar("ICQ", searching, host::kAckSuccess, in);
    sandbox::protocols().releaseBurst();
    // The arrival makes its folders (one call on the share) and begins its
    // search (the next ones).
    Sleep(ms * 3);
    const auto t = Clock::now();
    host().call(names::kDeleteContact, deleted, 0);
    const double took = secondsSince(t);
    sandbox::protocols().settle();
    const std::size_t files = filesIn(folder).size();
    std::printf("a contact's deletion while another contact's arrival searches a free name in a folder answering "
                "in %u ms a call (%d names taken): the deletion took %.1f ms on the interface thread\n",
                ms, taken, took * 1000);
    if (files != static_cast<std::size_t>(taken) + 1) {
        std::fprintf(stderr, "plugin_bench: %zu files in the searched folder, %d expected\n", files, taken + 1);
        return 1;
    }
    host().reset();
    removeTree(work);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!shippedCopiesPresent()) return 1;
    if (const char* samples = std::getenv("PLUGIN_BENCH_SAMPLES")) bench::StackSampler::get().open(samples);
    int rc = 2;
    if (mode == "startup") rc = startup();
    else if (mode == "arrival") rc = arrival();
    else if (mode == "arrival-one" && argc > 3)
        rc = arrivalOne(std::atoi(argv[2]), std::strcmp(argv[3], "on") == 0, argc > 4 ? std::max(1, std::atoi(argv[4])) : 10);
    else if (mode == "busy-arrival") rc = busyArrival(argc > 2 ? std::atof(argv[2]) : 10);
    else if (mode == "viewer") rc = viewer();
    else if (mode == "viewer-one" && argc > 2) rc = viewerOne(std::atoi(argv[2]), argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
    else if (mode == "viewer-floor" && argc > 2)
        rc = viewerFloor(std::atoi(argv[2]), argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
    else if (mode == "import")
        rc = import(argc > 2 ? std::atof(argv[2]) : 120, argc > 3 && std::strcmp(argv[3], "dialog") == 0);
    else if (mode == "import-one" && argc > 3)
        rc = importOne(std::atoi(argv[2]), std::atoi(argv[3]), argc > 4 ? std::max(1, std::atoi(argv[4])) : 3,
                       argc > 5 && std::strcmp(argv[5], "dialog") == 0);
    else if (mode == "exit-fading-popups")
        rc = exitFadingPopups(argc > 2 ? std::atoi(argv[2]) : 5, argc > 3 ? std::atoi(argv[3]) : 400);
    else if (mode == "delete-during-slow-search")
        rc = deleteDuringSlowSearch(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2000, argc > 3 ? std::atoi(argv[3]) : 5);
    else if (mode == "load-arrivals") rc = loadArrivals();
    else if (mode == "load-import") rc = loadImport();
    else std::fprintf(stderr, "usage: plugin_bench startup|arrival|arrival-one EARLIER on|off [REPEATS]|busy-arrival [SECONDS]|viewer|viewer-one FILES [REPEATS]|viewer-floor FILES [REPEATS]|"
                              "import [MAX_SECONDS [dialog]]|import-one RECORDS CONTACTS [REPEATS [dialog]]|"
                              "exit-fading-popups [POPUPS [FADE_MS]]|delete-during-slow-search [MS [TAKEN]]|load-arrivals|load-import\n");
    bench::StackSampler::get().finish();
    std::fflush(stdout);
    return rc;
}
