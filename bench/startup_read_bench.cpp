// The read at start (the full read: header and texts) on a package of the
// delivered size (15.6 MB block) and on one of 1 GiB. The image is never
// touched, so both take the same time. The header-only read of each transfer is
// measured beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "package/package_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tools/package_writer.h"

namespace {

namespace fs = std::filesystem;

// Two packed executables in a temporary directory, made once for the run.
class Packages {
public:
    Packages() {
        packer::PackageContent content = testsupport::DemoContent();
        content.licenceText.assign(12 * 1024, 'L');
        const std::int64_t textsEnd = 24 + std::int64_t(content.printerName.size()) +
                                      std::int64_t(content.firmwareVersion.size()) +
                                      std::int64_t(content.modelKey.size()) +
                                      std::int64_t(content.licenceText.size());
        small_ = Pack("delivered-size", content, 15'611'462 - textsEnd);
        large_ = Pack("one-gib", content, std::int64_t{1} << 30);
    }
    const std::string& Path(int which) const { return which == 0 ? small_ : large_; }

private:
    // The image is a sparse file: the writer streams it like any other.
    std::string Pack(const std::string& name, const packer::PackageContent& content,
                     std::int64_t imageSize) {
        const std::string image = dir_.File(name + ".img");
        std::fclose(std::fopen(image.c_str(), "wb"));
        fs::resize_file(image, static_cast<std::uintmax_t>(imageSize));
        const std::string update = dir_.File(name);
        const std::string error =
            packer::WritePackedExecutable(KORVANE_EXE, content, image, update);
        if (!error.empty()) throw std::runtime_error(error);
        fs::remove(image);
        return update;
    }

    testsupport::TempDir dir_;
    std::string small_;
    std::string large_;
};

const Packages& ThePackages() {
    static const Packages packages;
    return packages;
}

void BM_ReadPackage(benchmark::State& state) {
    const std::string& path = ThePackages().Path(static_cast<int>(state.range(0)));
    state.SetLabel(std::to_string(fs::file_size(path)) + "-byte file");
    for (auto _ : state) {
        const package::PackageContents contents = package::ReadPackage(path);
        if (!contents.loaded()) state.SkipWithError("the package did not load");
        benchmark::DoNotOptimize(contents.licenceText);
    }
}
BENCHMARK(BM_ReadPackage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReadPackageHeader(benchmark::State& state) {
    const std::string& path = ThePackages().Path(static_cast<int>(state.range(0)));
    state.SetLabel(std::to_string(fs::file_size(path)) + "-byte file");
    for (auto _ : state) {
        package::PackageHeader header;
        std::int64_t blockStart = 0;
        if (!package::ReadPackageHeader(path, header, blockStart)) {
            state.SkipWithError("the header did not read");
        }
        benchmark::DoNotOptimize(header);
    }
}
BENCHMARK(BM_ReadPackageHeader)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
