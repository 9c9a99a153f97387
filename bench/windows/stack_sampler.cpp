// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "stack_sampler.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "common/win_thread.h"

namespace bench {
#ifdef _WIN64
namespace {

constexpr int kMaxFrames = 48;

struct Module {
    std::uintptr_t base = 0, end = 0;
    int id = 0;  // its name in State::names
    const RUNTIME_FUNCTION* functions = nullptr;  // sorted by BeginAddress
    std::size_t count = 0;
};

struct Sample {
    int frames = 0;
    std::uintptr_t address[kMaxFrames];  // the module's offset once taken apart
    int module[kMaxFrames];              // -1: outside every module
};

// Everything the sampling thread touches while the measured thread is
// suspended is made beforehand: that thread may hold the heap's or the
// loader's lock, so no allocation and no loader call may happen meanwhile.
struct State {
    HANDLE target = nullptr;
    // The modules loaded when the section began; the names of all modules
    // seen (a module unloaded later keeps its samples' names).
    std::vector<Module> modules;
    std::vector<std::pair<std::string, std::uintptr_t>> names;
    // Held by a sampling step and by a new section's look at the modules.
    win::CriticalSection lock;
    std::vector<Sample> samples;  // reserved; filled up to `used`
    std::atomic<std::size_t> used{0};
    std::atomic<bool> sampling{false}, quit{false};
    win::Thread thread;
};
State g;

void snapshotModules() {
    g.modules.clear();
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snap == INVALID_HANDLE_VALUE) return;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Module32First(snap, &entry); ok; ok = Module32Next(snap, &entry)) {
        Module m;
        m.base = reinterpret_cast<std::uintptr_t>(entry.modBaseAddr);
        m.end = m.base + entry.modBaseSize;
        const std::pair<std::string, std::uintptr_t> name(entry.szModule, m.base);
        auto known = std::find(g.names.begin(), g.names.end(), name);
        m.id = static_cast<int>(known - g.names.begin());
        if (known == g.names.end()) g.names.push_back(name);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(m.base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(m.base + dos->e_lfanew);
        const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
        if (dir.VirtualAddress && dir.Size) {
            m.functions = reinterpret_cast<const RUNTIME_FUNCTION*>(m.base + dir.VirtualAddress);
            m.count = dir.Size / sizeof(RUNTIME_FUNCTION);
        }
        g.modules.push_back(std::move(m));
    }
    CloseHandle(snap);
    std::sort(g.modules.begin(), g.modules.end(), [](const Module& a, const Module& b) { return a.base < b.base; });
}

const Module* moduleAt(std::uintptr_t address) {
    auto it = std::upper_bound(g.modules.begin(), g.modules.end(), address,
                               [](std::uintptr_t a, const Module& m) { return a < m.base; });
    if (it == g.modules.begin()) return nullptr;
    --it;
    return address < it->end ? &*it : nullptr;
}

const RUNTIME_FUNCTION* functionAt(const Module& m, std::uintptr_t address) {
    const auto rva = static_cast<DWORD>(address - m.base);
    const RUNTIME_FUNCTION* first = m.functions;
    const RUNTIME_FUNCTION* last = m.functions + m.count;
    auto it = std::upper_bound(first, last, rva, [](DWORD r, const RUNTIME_FUNCTION& f) { return r < f.BeginAddress; });
    if (it == first) return nullptr;
    --it;
    return rva < it->EndAddress ? it : nullptr;
}

// The frames of the suspended thread, by the unwind tables alone (a function
// without an entry is a leaf: its return address is on top of the stack).
int walk(CONTEXT context, std::uintptr_t* out) {
    int n = 0;
    while (n < kMaxFrames && context.Rip) {
        out[n++] = context.Rip;
        const Module* m = moduleAt(context.Rip);
        const RUNTIME_FUNCTION* f = m && m->functions ? functionAt(*m, context.Rip) : nullptr;
        if (!m) break;  // outside every module: no way to go on
        if (f) {
            void* handlerData = nullptr;
            DWORD64 frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, m->base, context.Rip, const_cast<RUNTIME_FUNCTION*>(f), &context,
                             &handlerData, &frame, nullptr);
        } else {
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
        }
    }
    return n;
}

void sampleLoop() {
    while (!g.quit.load()) {
        Sleep(1);
        std::lock_guard<win::CriticalSection> hold(g.lock);
        if (!g.sampling.load()) continue;
        const std::size_t at = g.used.load();
        if (at >= g.samples.size()) continue;
        if (SuspendThread(g.target) == static_cast<DWORD>(-1)) continue;
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
        Sample& sample = g.samples[at];
        const bool got = GetThreadContext(g.target, &context) != 0;
        if (got) sample.frames = walk(context, sample.address);
        ResumeThread(g.target);
        if (!got) continue;
        for (int k = 0; k < sample.frames; ++k) {
            const Module* m = moduleAt(sample.address[k]);
            sample.module[k] = m ? m->id : -1;
            if (m) sample.address[k] -= m->base;
        }
        g.used.store(at + 1);
    }
}

}  // namespace

StackSampler& StackSampler::get() {
    static StackSampler s;
    return s;
}

void StackSampler::open(const std::string& outputPath) {
    path_ = outputPath;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g.target, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    g.samples.resize(20000);  // 20 s of sampling
    g.thread = win::Thread(sampleLoop);
}

void StackSampler::begin() {
    if (!enabled()) return;
    std::lock_guard<win::CriticalSection> hold(g.lock);
    snapshotModules();  // modules loaded since the last section count too
    g.sampling.store(true);
}

void StackSampler::end() {
    if (enabled()) g.sampling.store(false);
}

void StackSampler::finish() {
    if (!enabled()) return;
    g.quit.store(true);
    if (g.thread.joinable()) g.thread.join();
    FILE* out = std::fopen(path_.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "plugin_bench: cannot write %s\n", path_.c_str());
        return;
    }
    for (std::size_t i = 0; i < g.used.load(); ++i) {
        const Sample& sample = g.samples[i];
        for (int k = 0; k < sample.frames; ++k)
            std::fprintf(out, "%s%s+0x%llx", k ? " " : "",
                         sample.module[k] < 0 ? "?" : g.names[static_cast<std::size_t>(sample.module[k])].first.c_str(),
                         static_cast<unsigned long long>(sample.address[k]));
        std::fprintf(out, "\n");
    }
    std::fclose(out);
    path_.clear();
}

#else  // 32-bit: no unwind tables to walk by

StackSampler& StackSampler::get() {
    static StackSampler s;
    return s;
}
void StackSampler::open(const std::string&) {
    std::fprintf(stderr, "plugin_bench: stack sampling is for the 64-bit build only\n");
}
void StackSampler::begin() {}
void StackSampler::end() {}
void StackSampler::finish() {}

#endif
}  // namespace bench
