// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// A sampling profiler for plugin_bench's timed sections, for where perf sees
// only addresses: Wine's PE modules carry no symbols perf can read, and the
// DLLs keep no frame pointers. A thread of its own suspends the measured
// thread about once a millisecond while a section runs, walks its stack by
// the modules' unwind tables (x86-64 only) and keeps the frames; at the end
// they are written one sample a line, innermost first, as module+offset
// ("facetrove.dll+0x1a2b3 user32.dll+0x4c5d6 ..."), for
// bench/windows/fold_samples.py to name and fold.
#pragma once

#include <string>

namespace bench {

// Samples the calling thread between begin() and end() while `outputPath`
// is set (plugin_bench sets it from PLUGIN_BENCH_SAMPLES); writes the file
// when finished.
class StackSampler {
public:
    static StackSampler& get();
    bool enabled() const { return !path_.empty(); }
    void open(const std::string& outputPath);
    void begin();
    void end();
    void finish();

private:
    std::string path_;
};

}  // namespace bench
