// Descramble is a memory-speed kernel: it is measured against memcpy of the same
// 1 MiB buffer in the same run, and the ratio of their throughputs is printed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "package/descramble.h"

namespace {

constexpr std::size_t kSize = 1 << 20;
// An image rarely starts on a 16-byte boundary of the block.
constexpr std::int64_t kBlockOffset = 4099;

std::vector<std::uint8_t> Filled(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + seed);
    return bytes;
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<std::uint8_t> from = Filled(1);
    std::vector<std::uint8_t> to = Filled(2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kSize);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Memcpy);

void BM_Descramble(benchmark::State& state) {
    std::vector<std::uint8_t> buffer = Filled(3);
    for (auto _ : state) {
        package::Descramble(buffer.data(), static_cast<std::int64_t>(kSize), kBlockOffset);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Descramble);

// The console report, then Descramble's throughput as a share of memcpy's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto memcpyRate = rates_.find("BM_Memcpy");
        const auto descrambleRate = rates_.find("BM_Descramble");
        if (memcpyRate == rates_.end() || descrambleRate == rates_.end()) return;
        std::printf("memcpy %.2f GiB/s, Descramble %.2f GiB/s: Descramble runs at %.2fx memcpy\n",
                    memcpyRate->second / (1 << 30), descrambleRate->second / (1 << 30),
                    descrambleRate->second / memcpyRate->second);
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
