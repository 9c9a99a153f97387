// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The plug-ins' heap as the sandbox sees it. Their imports of malloc,
// calloc, realloc and free from msvcrt.dll (the C run time of the DLLs) are
// patched: every call is counted on its way to the run time, so that a test
// or a benchmark can tell what a piece of work costs in heap calls. A test
// can also have the heap refuse allocations of a range of sizes, as a
// process short of memory does: the call answers null, as the run time does
// then, and the plug-in's operator new throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sandbox {

class Host;

struct HeapCalls {
    std::uint64_t allocations = 0;  // malloc, calloc and realloc calls
    std::uint64_t refused = 0;      // of them, those that the heap refused
    std::uint64_t frees = 0;        // free calls
};
// The plug-ins' heap calls since the last reset (thread-safe).
HeapCalls heapCalls();

// Allocations of `from` up to (not including) `to` bytes answer null until
// the reset; an empty range refuses none.
void refuseHeapSizes(std::size_t from, std::size_t to);

// Registers the interceptions and the state's reset (services.cpp).
void installHeapCalls(Host& h);

}  // namespace sandbox
