// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

#include "sandbox/heap_calls.h"

#include <windows.h>

#include <atomic>
#include <cerrno>

#include "sandbox/host.h"
#include "sandbox/intercept.h"

namespace sandbox {
namespace {

using MallocFn = void*(__cdecl*)(std::size_t);
using CallocFn = void*(__cdecl*)(std::size_t, std::size_t);
using ReallocFn = void*(__cdecl*)(void*, std::size_t);
using FreeFn = void(__cdecl*)(void*);

// The run time's own functions, from the library the plug-ins import them
// from: what they allocate, they free through the same heap.
struct RunTime {
    MallocFn malloc_ = nullptr;
    CallocFn calloc_ = nullptr;
    ReallocFn realloc_ = nullptr;
    FreeFn free_ = nullptr;
};
const RunTime& runTime() {
    static const RunTime r = [] {
        RunTime t;
        HMODULE crt = GetModuleHandleA("msvcrt.dll");
        if (!crt) crt = LoadLibraryA("msvcrt.dll");
        t.malloc_ = reinterpret_cast<MallocFn>(reinterpret_cast<void*>(GetProcAddress(crt, "malloc")));
        t.calloc_ = reinterpret_cast<CallocFn>(reinterpret_cast<void*>(GetProcAddress(crt, "calloc")));
        t.realloc_ = reinterpret_cast<ReallocFn>(reinterpret_cast<void*>(GetProcAddress(crt, "realloc")));
        t.free_ = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(crt, "free")));
        return t;
    }();
    return r;
}

std::atomic<unsigned long> g_allocations{0}, g_refused{0}, g_frees{0};
std::atomic<std::size_t> g_refuseFrom{0}, g_refuseTo{0};

// Sizes in [from, to) are refused: with from 100 and to 200, 150 is refused and 200 is not. After
// reset() both bounds are 0, so no size is below 0 and none is refused. Each refusal is counted.
bool refused(std::size_t size) {
    if (size < g_refuseFrom.load(std::memory_order_relaxed) || size >= g_refuseTo.load(std::memory_order_relaxed))
        return false;
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void* __cdecl countedMalloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (refused(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return runTime().malloc_(size);
}

void* __cdecl countedCalloc(std::size_t count, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero size or a count * size that would overflow is never refused and goes to the run time
    // as it is. Otherwise the product is checked: count 4 and size 50 test 200 bytes.
    if (size && count <= SIZE_MAX / size && refused(count * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return runTime().calloc_(count, size);
}

void* __cdecl countedRealloc(void* block, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A refused realloc leaves the block as it was, as the run time does.
    if (size && refused(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return runTime().realloc_(block, size);
}

void __cdecl countedFree(void* block) {
    // Every call is counted, a null block included.
    g_frees.fetch_add(1, std::memory_order_relaxed);
    runTime().free_(block);
}

// Runs as this part's reset, so a refused range set by a test lasts only until the host's next
// reset.
void reset() {
    g_allocations = 0;
    g_refused = 0;
    g_frees = 0;
    g_refuseFrom = 0;
    g_refuseTo = 0;
}

}  // namespace

// Each counter is loaded on its own, so a snapshot taken while other threads allocate need not
// match any single moment.
HeapCalls heapCalls() {
    HeapCalls c;
    c.allocations = g_allocations.load();
    c.refused = g_refused.load();
    c.frees = g_frees.load();
    return c;
}

void refuseHeapSizes(std::size_t from, std::size_t to) {
    g_refuseFrom = from;
    g_refuseTo = to;
}

void installHeapCalls(Host& h) {
    // The static runs this once per process, resolving the run time's functions before the four
    // interceptions are added.
    static const bool intercepted = [] {
        runTime();
        addIntercept("msvcrt.dll", "malloc", reinterpret_cast<void*>(countedMalloc));
        addIntercept("msvcrt.dll", "calloc", reinterpret_cast<void*>(countedCalloc));
        addIntercept("msvcrt.dll", "realloc", reinterpret_cast<void*>(countedRealloc));
        addIntercept("msvcrt.dll", "free", reinterpret_cast<void*>(countedFree));
        return true;
    }();
    (void)intercepted;
    // Host::addPart ignores a name it already has, so later calls add nothing; with no dump
    // routine, this part writes nothing into the host's JSON.
    h.addPart("heapCalls", reset, nullptr);
}

}  // namespace sandbox
