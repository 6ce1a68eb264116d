// korvane-pack: builds update executables (the korvane program with a scrambled
// package appended), shows what a file's package holds, and unpacks its image.
#include <signal.h>
#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "package/package_format.h"
#include "package/package_reader.h"
#include "package/payload_reader.h"
#include "tools/atomic_output.h"
#include "tools/package_inspection.h"
#include "tools/package_writer.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kChunk = 1 << 20;

int Fail(const std::string& message) {
    std::fprintf(stderr, "korvane-pack: %s\n", message.c_str());
    return kFailed;
}

// Holds back the usual ways of stopping the tool (Ctrl-C, a terminal hang-up,
// kill) while an output is written, so it is renamed into place whole or its
// temporary file is removed; a signal that arrives meanwhile acts afterwards.
class DeferredSignals {
public:
    DeferredSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~DeferredSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;

private:
    sigset_t previous_;
};

// The format's 255-byte limit on the short texts, checked before anything is read.
CLI::Validator ShortText() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (value.size() <= package::kShortTextLimit) return {};
            return "is " + std::to_string(value.size()) + " bytes; a package holds at most " +
                   std::to_string(package::kShortTextLimit);
        },
        "at most 255 bytes");
}

struct BuildOptions {
    std::string program;
    std::string printerName;
    std::string version;
    std::string modelKey;
    std::string licence;
    std::string image;
    std::string output;
    std::int64_t payloadGap = 0;
};

// Reads the licence file whole, after making sure the format can hold it.
bool ReadLicence(const std::string& path, std::string& text, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read licence file " + path;
        return false;
    }
    if (st.st_size > kInt32Max) {
        error = "licence file " + path + " is " + std::to_string(st.st_size) +
                " bytes; a package holds at most " + std::to_string(kInt32Max);
        return false;
    }
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        error = "cannot read licence file " + path;
        return false;
    }
    return true;
}

int RunBuild(const BuildOptions& o) {
    std::string licence, error;
    if (!ReadLicence(o.licence, licence, error)) return Fail(error);
    const packer::PackageContent content{o.printerName, o.version, o.modelKey, std::move(licence),
                                         o.payloadGap};
    const DeferredSignals deferred;
    error = packer::WritePackedExecutable(o.program, content, o.image, o.output);
    return error.empty() ? 0 : Fail(error);
}

void PrintText(const char* label, const std::string& text) {
    std::printf("%-25s\"%s\" (%zu bytes)\n", label, packer::Printable(text, false).c_str(),
                text.size());
}

int RunInspect(const std::string& path) {
    const packer::PackageInspection p = packer::InspectPackage(path);
    if (p.fileSize < 0) return Fail(path + ": " + p.problem);
    std::printf("%-25s%s (%lld bytes)\n", "file:", path.c_str(),
                static_cast<long long>(p.fileSize));
    std::printf("%-25s\"%s\"\n", "last 8 bytes:", packer::Printable(p.lastBytes, false).c_str());
    if (p.blockLength) std::printf("%-25s%d\n", "block length:", *p.blockLength);
    if (p.blockStart)
        std::printf("%-25s%lld\n", "block start:", static_cast<long long>(*p.blockStart));
    if (p.header) {
        const package::PackageHeader& h = *p.header;
        std::printf("%-25s%d\n%-25s%d\n", "payload offset:", h.payloadOffset,
                    "payload size:", h.payloadSize);
        std::printf(
            "%-25s%d\n%-25s%d\n%-25s%d\n%-25s%d\n", "printer name length:", h.printerNameLength,
            "firmware version length:", h.firmwareVersionLength,
            "model key length:", h.modelKeyLength, "licence text length:", h.licenceTextLength);
    }
    if (!p.wellFormed()) {
        std::printf("%-25snot well formed: %s\n", "package:", p.problem.c_str());
        return kFailed;
    }
    const package::PackageContents& c = p.contents;
    PrintText("printer name:", c.printerName);
    PrintText("firmware version:", c.firmwareVersion);
    PrintText("model key:", c.modelKey);
    std::printf("%-25swell formed\n", "package:");
    std::printf("--- licence text ---\n%s",
                packer::Printable(c.licenceText.value_or(""), true).c_str());
    if (!c.licenceText.value_or("\n").ends_with('\n')) std::printf("\n");
    std::printf("--- end of licence text ---\n");
    return 0;
}

int RunExtract(const std::string& path, const std::string& output) {
    package::PackageHeader header;
    std::int64_t blockStart = 0;
    if (!package::ReadPackageHeader(path, header, blockStart)) {
        return Fail(path + " holds no well-formed package (korvane-pack inspect tells why)");
    }
    package::PayloadReader reader;
    if (!reader.Open(path) || !reader.Seek(blockStart, header)) {
        return Fail("cannot read " + path);
    }
    const DeferredSignals deferred;
    packer::AtomicOutput out;
    if (std::string error = out.Open(output, 0666); !error.empty()) return Fail(error);
    std::vector<std::uint8_t> chunk(kChunk);
    for (std::int64_t left = header.payloadSize; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
        const std::span<std::uint8_t> part(chunk.data(), n);
        if (!reader.ReadChunk(part)) return Fail("cannot read the image from " + path);
        if (std::fwrite(part.data(), 1, n, out.file()) != n) {
            return Fail("cannot write " + output);
        }
        left -= static_cast<std::int64_t>(n);
    }
    const std::string error = out.Commit();
    return error.empty() ? 0 : Fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit, let the write fail (and the output be cleaned up)
    // instead of being killed in the middle of it.
    ::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"Builds Korvane update executables and looks into them.", "korvane-pack"};
    app.set_version_flag("--version", std::string("korvane-pack ") + KORVANE_VERSION);
    app.require_subcommand(1);
    app.footer(
        "Exit status: 0 on success (inspect: the package is well formed), 1 on failure\n"
        "(inspect: no well-formed package), 2 for a wrong command line.\n"
        "An output file appears only when it is complete.");

    BuildOptions b;
    CLI::App* build = app.add_subcommand(
        "build",
        "Append a package to a copy of the korvane program (replacing any package on it).");
    build->add_option("--program", b.program, "the korvane program, packed or not")
        ->required()
        ->check(CLI::ExistingFile);
    build->add_option("--printer-name", b.printerName, "printer name shown by the wizard")
        ->required()
        ->check(ShortText());
    build->add_option("--version", b.version, "firmware version shown by the wizard")
        ->required()
        ->check(ShortText());
    build->add_option("--model-key", b.modelKey, "text that a print queue's driver name must hold")
        ->required()
        ->check(ShortText());
    build->add_option("--licence", b.licence, "file with the licence text, as bytes")
        ->required()
        ->check(CLI::ExistingFile);
    build->add_option("--image", b.image, "the firmware image")
        ->required()
        ->check(CLI::ExistingFile);
    build->add_option("-o,--output", b.output, "the update executable to write")->required();
    build->add_option("--payload-gap", b.payloadGap, "zero bytes between the licence and the image")
        ->check(CLI::Range(std::int64_t{0}, kInt32Max));

    std::string inspectPath;
    CLI::App* inspect = app.add_subcommand(
        "inspect", "Show the package's fields and texts and whether it is well formed.");
    inspect->add_option("FILE", inspectPath, "an update executable")->required();

    std::string extractPath, extractOutput;
    CLI::App* extract =
        app.add_subcommand("extract", "Write the package's firmware image, descrambled.");
    extract->add_option("FILE", extractPath, "an update executable")->required();
    extract->add_option("-o,--output", extractOutput, "the image file to write")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kUsage;
    }
    if (build->parsed()) return RunBuild(b);
    if (inspect->parsed()) return RunInspect(inspectPath);
    if (extract->parsed()) return RunExtract(extractPath, extractOutput);
    return kUsage;
}
