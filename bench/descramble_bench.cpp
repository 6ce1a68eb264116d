// Descramble is a memory-speed kernel: it is measured against memcpy of the same
// 1 MiB buffer in the same run, and the ratio of their throughputs is printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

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

// The console report, then Descramble's throughput as a share of memcpy's (the
// medians when the run has repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            Rates& r = rates_[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration) r.samples.push_back(rate->second.value);
            if (run.aggregate_name == "median") r.median = rate->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double copy = Rate("BM_Memcpy");
        const double descramble = Rate("BM_Descramble");
        if (copy <= 0 || descramble <= 0) return;
        std::printf("memcpy %.2f GiB/s, Descramble %.2f GiB/s: Descramble runs at %.2fx memcpy\n",
                    copy / (1 << 30), descramble / (1 << 30), descramble / copy);
    }

private:
    struct Rates {
        std::vector<double> samples;
        double median = 0;
    };
    double Rate(const std::string& name) const {
        const auto it = rates_.find(name);
        if (it == rates_.end()) return 0;
        if (it->second.median > 0) return it->second.median;
        double sum = 0;
        for (const double v : it->second.samples) sum += v;
        return it->second.samples.empty() ? 0 : sum / double(it->second.samples.size());
    }
    std::map<std::string, Rates> rates_;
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
