// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Our SHA-1 against OpenSSL's on 1 KiB, 64 KiB and 4 MiB buffers, in one run:
//   ours              facetrove/sha1.cpp as the DLLs build it (gcc, -O2;
//                     scripts/bench.sh native configures the compiler)
//   openssl_default   OpenSSL as it starts on this CPU: it picks its code from
//                     the CPU (SHA extensions, else AVX2, AVX or SSSE3 vector
//                     code, else plain integer code)
//   openssl_integer   OpenSSL held to its plain integer code, the kind of
//                     code ours is (portable C++, no special instructions)
// OpenSSL reads OPENSSL_ia32cap once, when it initialises, so one process
// cannot run both OpenSSL paths: this program runs `ours` and
// `openssl_default`, then starts itself again with OPENSSL_ia32cap masking
// SSSE3, AVX, AVX2 and the SHA extensions for `openssl_integer`, and prints
// the three side by side at the end (medians when repeated).
#include <benchmark/benchmark.h>
#include <cpuid.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "facetrove/sha1.h"

namespace {

// Set in the child: where it writes its figures for the parent's table.
constexpr char kResultsFd[] = "SHA1_BENCH_RESULTS_FD";
// CPUID 1 ECX bits 9 (SSSE3) and 28 (AVX); CPUID 7 EBX bits 5 (AVX2) and 29
// (SHA extensions): OpenSSL's first and third capability words.
constexpr char kIntegerOnly[] = "~0x1000020000000000:~0x20000020";
const long kSizes[] = {1 << 10, 64 << 10, 4 << 20};

std::vector<std::uint8_t> buffer(std::size_t n) {
    std::mt19937 gen(42);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(gen());
    return v;
}

void ours(benchmark::State& state) {
    const auto data = buffer(static_cast<std::size_t>(state.range(0)));
    std::uint8_t digest[facetrove::kSha1DigestSize];
    for (auto _ : state) {
        facetrove::Sha1Context ctx;
        facetrove::sha1Reset(&ctx);
        facetrove::sha1AddBytes(&ctx, data.data(), data.size());
        facetrove::sha1Finish(&ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void openssl(benchmark::State& state) {
    const auto data = buffer(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* sha1 = EVP_sha1();
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, sha1, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void add(const char* name, void (*fn)(benchmark::State&)) {
    auto* b = benchmark::RegisterBenchmark(name, fn);
    for (long size : kSizes) b->Arg(size);
}

// The code OpenSSL 3's x86-64 SHA-1 picks with nothing masked, by the same
// CPUID bits that it tests.
std::string defaultPath() {
    unsigned a, b, c, d;
    unsigned ecx1 = 0, ebx7 = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) ecx1 = c;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) ebx7 = b;
    if (ebx7 & (1u << 29)) return "SHA-extensions code";
    if ((ebx7 & (1u << 5)) && (ebx7 & (1u << 3)) && (ebx7 & (1u << 8))) return "AVX2 code";
    if (ecx1 & (1u << 28)) return "AVX code";
    if (ecx1 & (1u << 9)) return "SSSE3 code";
    return "integer code";
}

// The console's report, and each benchmark's bytes per second (the median
// when repeated) kept for the table.
class Keep : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool figure = r.run_type == Run::RT_Iteration ? r.repetitions <= 1 : r.aggregate_name == "median";
            auto bps = r.counters.find("bytes_per_second");
            if (figure && bps != r.counters.end())
                rates[r.run_name.function_name][std::atol(r.run_name.args.c_str())] = bps->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<long, double>> rates;
};

int runChild(int fd, int argc, char** argv) {
    add("openssl_integer", openssl);
    benchmark::Initialize(&argc, argv);
    Keep keep;
    benchmark::RunSpecifiedBenchmarks(&keep);
    benchmark::Shutdown();
    FILE* out = fdopen(fd, "w");
    if (!out) return 1;
    for (const auto& [size, rate] : keep.rates["openssl_integer"]) std::fprintf(out, "%ld %.17g\n", size, rate);
    return std::fclose(out) == 0 ? 0 : 1;
}

// Runs this program again with OpenSSL held to its integer code and returns
// its figures by buffer size.
std::map<long, double> integerPath(char** argv) {
    std::map<long, double> rates;
    int fds[2];
    if (pipe(fds) != 0) return rates;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("OPENSSL_ia32cap", kIntegerOnly, 1);
        setenv(kResultsFd, std::to_string(fds[1]).c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("sha1_bench: cannot start the integer-path run");
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return rates;
    }
    if (FILE* in = fdopen(fds[0], "r")) {
        long size;
        double rate;
        while (std::fscanf(in, "%ld %lf", &size, &rate) == 2) rates[size] = rate;
        std::fclose(in);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return rates;
}

// In the units of Google Benchmark's own column (its "M/s" counts 2^20 bytes).
std::string mibps(double rate) {
    if (rate <= 0) return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.0f MiB/s", rate / (1 << 20));
    return s;
}

std::string percent(double a, double b) {
    if (a <= 0 || b <= 0) return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.0f %%", 100 * a / b);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* fd = std::getenv(kResultsFd)) return runChild(std::atoi(fd), argc, argv);

    const char* mask = std::getenv("OPENSSL_ia32cap");
    const std::string path = mask ? std::string("the code that OPENSSL_ia32cap=") + mask + " leaves" : defaultPath();
    // Initialize takes the benchmark's flags out of argv: the second run gets them all.
    std::vector<char*> original(argv, argv + argc + 1);
    add("ours", ours);
    add("openssl_default", openssl);
    benchmark::AddCustomContext("openssl_default", path);
    benchmark::AddCustomContext("openssl_integer", std::string("OPENSSL_ia32cap=") + kIntegerOnly + " (a second process)");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Keep keep;
    benchmark::RunSpecifiedBenchmarks(&keep);
    benchmark::Shutdown();
    const std::map<long, double> integer = integerPath(original.data());

    std::printf("\nSHA-1, bytes per second of CPU time%s\n", keep.rates.empty() ? "" : " (medians when repeated)");
    std::printf("%-8s %13s %15s %15s %16s %16s\n", "buffer", "ours", "OpenSSL default", "OpenSSL integer",
                "ours / default", "ours / integer");
    for (long size : kSizes) {
        const double o = keep.rates["ours"][size], d = keep.rates["openssl_default"][size];
        const auto i = integer.find(size);
        const double n = i == integer.end() ? 0 : i->second;
        const std::string label = size >= (1 << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KiB";
        std::printf("%-8s %13s %15s %15s %16s %16s\n", label.c_str(), mibps(o).c_str(), mibps(d).c_str(), mibps(n).c_str(),
                    percent(o, d).c_str(), percent(o, n).c_str());
    }
    std::printf("OpenSSL default: %s; OpenSSL integer: OPENSSL_ia32cap=%s\n", path.c_str(), kIntegerOnly);
    return 0;
}
