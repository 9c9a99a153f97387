// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// The ICQCorp 98 reader on large histories: the walk over files (the route of
// the plug-in and icqdump, here through the C library), the same walk over
// memory, and icqdump's work with its output thrown away. Each run also
// counts the calls that the walk makes to its files, per record.
//   build/bench-native/bin/icq_reader_bench   (scripts/bench.sh reading)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

#include "icq_fixture.h"
#include "ledgerlift/icq_dump.h"
#include "ledgerlift/icq_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace ledgerlift;

// Histories of N messages over 10 numbers, written once per run of the
// program; `scattered`: the index names the records in a shuffled order, so
// that every record lies far from the one before.
struct Written {
    icq_fixture::History history;
    std::string dataPath, indexPath;
};
fs::path basePath(long records, bool scattered) {
    return fs::temp_directory_path() / ("icq-reader-bench-" + std::to_string(getpid()) + "-" +
                                        std::to_string(records) + (scattered ? "s" : ""));
}
const Written& history(long records, bool scattered = false) {
    static std::map<std::pair<long, bool>, Written> made;
    auto it = made.find({records, scattered});
    if (it != made.end()) return it->second;
    Written& w = made[{records, scattered}];
    std::vector<std::uint32_t> offsets;
    for (long i = 0; i < records; ++i)
        offsets.push_back(w.history.append({icq_fixture::kMessage, static_cast<std::int32_t>(1 + i % 10),
                                            "a message of some forty bytes, as most are", 0,
                                            static_cast<std::uint32_t>(1000000 + i)}));
    if (scattered) std::shuffle(offsets.begin(), offsets.end(), std::mt19937(42));
    for (const auto at : offsets) w.history.entry(at);
    w.history.end();
    const fs::path base = basePath(records, scattered);
    w.dataPath = base.string() + ".dat";
    w.indexPath = base.string() + ".idx";
    if (!w.history.write(w.dataPath, w.indexPath)) std::fprintf(stderr, "icq_reader_bench: cannot write %s\n", w.dataPath.c_str());
    return w;
}

// Counts what the walk asks of a file.
class Counted : public ByteSource {
public:
    explicit Counted(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}
    bool size(std::uint64_t* out) override {
        ++calls;
        return inner_->size(out);
    }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        ++calls;
        return inner_->readAt(offset, buffer, count);
    }
    long calls = 0;

private:
    std::unique_ptr<ByteSource> inner_;
};

long walkAll(ByteSource& data, ByteSource& index) {
    HistoryReader reader(data, index);
    long n = 0;
    if (!reader.start()) return -1;
    HistoryRecord r;
    while (reader.next(r) == HistoryReader::Step::Record) {
        ++n;
        if (passesNumberRule(r.number) && !reader.finishRecord()) break;
    }
    return reader.failure() == ReadFailure::None ? n : -1;
}

void ReadFiles(benchmark::State& state) {
    const Written& w = history(static_cast<long>(state.range(0)));
    long calls = 0;
    for (auto _ : state) {
        Counted data(openStdioFile(w.dataPath)), index(openStdioFile(w.indexPath));
        if (walkAll(data, index) != state.range(0)) state.SkipWithError("the walk did not read every record");
        calls = data.calls + index.calls;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["file calls per record"] = static_cast<double>(calls) / static_cast<double>(state.range(0));
}

void ReadFilesScattered(benchmark::State& state) {
    const Written& w = history(static_cast<long>(state.range(0)), true);
    long calls = 0;
    for (auto _ : state) {
        Counted data(openStdioFile(w.dataPath)), index(openStdioFile(w.indexPath));
        if (walkAll(data, index) != state.range(0)) state.SkipWithError("the walk did not read every record");
        calls = data.calls + index.calls;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["file calls per record"] = static_cast<double>(calls) / static_cast<double>(state.range(0));
}

void ReadMemory(benchmark::State& state) {
    const Written& w = history(static_cast<long>(state.range(0)));
    MemorySource data(w.history.data()), index(w.history.index());
    for (auto _ : state)
        if (walkAll(data, index) != state.range(0)) state.SkipWithError("the walk did not read every record");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// An output stream that throws its bytes away.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void Dump(benchmark::State& state) {
    const Written& w = history(static_cast<long>(state.range(0)));
    NullBuffer nothing;
    std::ostream out(&nothing), err(&nothing);
    for (auto _ : state)
        if (runIcqDump({w.dataPath}, out, err) != 0) state.SkipWithError("icqdump failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(ReadFiles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFilesScattered)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMemory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Dump)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    for (const long n : {100000L, 1000000L})
        for (const bool scattered : {false, true}) {
            fs::remove(basePath(n, scattered).string() + ".dat", ignored);
            fs::remove(basePath(n, scattered).string() + ".idx", ignored);
        }
    return 0;
}
