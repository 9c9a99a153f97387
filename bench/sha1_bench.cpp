// Our SHA-1 against OpenSSL's on 1 KiB, 64 KiB and 4 MiB buffers.
//
// OpenSSL picks its code path from the CPU when it is loaded: SHA extensions,
// AVX2, AVX or SSSE3 vector code, else plain integer code. Ours is portable
// C++ without special CPU instructions, so unless OPENSSL_ia32cap is already
// set the benchmark starts itself again with OpenSSL held to its integer code
// (SSSE3, AVX, AVX2 and SHA extensions masked). To compare with another path
// set the variable yourself, e.g. ":~0x20000000" (SHA extensions masked: the
// AVX2 code on most machines) or "~0:~0" (everything the CPU has).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <random>
#include <vector>

#include <unistd.h>

#include "facetrove/sha1.h"

namespace {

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

BENCHMARK(ours)->Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(openssl)->Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("OPENSSL_ia32cap")) {
        // Mask SSSE3 and AVX (CPUID 1 ECX bits 9 and 28), AVX2 and the SHA
        // extensions (CPUID 7 EBX bits 5 and 29), and start again: OpenSSL
        // reads the variable once, when it is loaded.
        setenv("OPENSSL_ia32cap", "~0x1000020000000000:~0x20000020", 1);
        execv("/proc/self/exe", argv);
        // No re-exec possible: go on with whatever OpenSSL chose.
    }
    benchmark::AddCustomContext("OPENSSL_ia32cap", std::getenv("OPENSSL_ia32cap"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
