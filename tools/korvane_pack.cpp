// korvane-pack: builds update executables (the korvane program with a scrambled
// package appended), shows what a file's package holds, and unpacks its image.
#include <signal.h>
#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <span>
#include <string>

#include "package/package_format.h"
#include "package/package_reader.h"
#include "tools/atomic_output.h"
#include "tools/image_check.h"
#include "tools/package_inspection.h"
#include "tools/package_writer.h"

namespace {

// Exit statuses as the footer in main describes them: 1 for any failure, 2 for a wrong command
// line.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The ceiling of the format's 32-bit fields, used for the licence size and the --payload-gap
// range.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Prefixes the tool's name and returns kFailed, so callers can end with return Fail(...).
int Fail(const std::string& message) {
    std::fprintf(stderr, "korvane-pack: %s\n", message.c_str());
    return kFailed;
}

// Holds back the usual ways of stopping the tool (Ctrl-C, a terminal hang-up,
// kill) while an output is written, so it is renamed into place whole or its
// temporary file is removed; a signal that arrives meanwhile acts afterwards.
class DeferredSignals {
public:
    // Blocked signals stay pending instead of being lost; the mask in force before is kept in
    // previous_.
    DeferredSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    // Restoring the earlier mask delivers any pending signal here, so its effect comes only after
    // the output was committed or its temporary file removed.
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
            // The limit is in bytes, not characters: 100 characters of 3 bytes each make 300 bytes
            // and are refused.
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
    bool noIntegrityRecord = false;
};

// Reads the licence file whole, after making sure the format can hold it.
bool ReadLicence(const std::string& path, std::string& text, std::string& error) {
    struct stat st {};
    // stat first so that a directory or missing path gets a clear message and the size is known
    // before reading.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read licence file " + path;
        return false;
    }
    // The licence length goes into a 32-bit header field, so anything past kInt32Max cannot be
    // stored.
    if (st.st_size > kInt32Max) {
        error = "licence file " + path + " is " + std::to_string(st.st_size) +
                " bytes; a package holds at most " + std::to_string(kInt32Max);
        return false;
    }
    // The buffer is sized from stat and read exactly; a file that shrank since stat makes the read
    // fail.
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
    // The flag says what to leave out, while PackageContent says what to include, hence the
    // negation.
    const packer::PackageContent content{o.printerName,      o.version,    o.modelKey,
                                         std::move(licence), o.payloadGap, !o.noIntegrityRecord};
    // Held only from here on, after the licence is read; it lives until the function returns, past
    // the write and its commit or cleanup.
    const DeferredSignals deferred;
    error = packer::WritePackedExecutable(o.program, content, o.image, o.output);
    return error.empty() ? 0 : Fail(error);
}

void PrintText(const char* label, const std::string& text) {
    // No layout kept, so a newline inside a name shows as \x0A and each field stays on one line.
    std::printf("%-25s\"%s\" (%zu bytes)\n", label, packer::Printable(text, false).c_str(),
                text.size());
}

int RunInspect(const std::string& path) {
    const packer::PackageInspection p = packer::InspectPackage(path);
    // A negative fileSize is taken as nothing read at all, so only the problem's detail is shown.
    if (p.fileSize < 0) return Fail(path + ": " + p.problem.detail);
    std::printf("%-25s%s (%lld bytes)\n", "file:", path.c_str(),
                static_cast<long long>(p.fileSize));
    std::printf("%-25s\"%s\"\n", "last 8 bytes:", packer::Printable(p.lastBytes, false).c_str());
    // Each field prints only when the check got that far, so a refused package still shows what
    // was read before the rule it breaks.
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
    // This is PackageInspection's wellFormed, the full read's verdict, not the check's.
    if (!p.wellFormed()) {
        std::printf("%-25snot well formed: %s\n", "package:", p.problem.Text().c_str());
        return kFailed;
    }
    const package::PackageContents& c = p.contents;
    PrintText("printer name:", c.printerName);
    PrintText("firmware version:", c.firmwareVersion);
    PrintText("model key:", c.modelKey);
    std::printf("%-25swell formed\n", "package:");
    std::printf("--- licence text ---\n%s",
                packer::Printable(c.licenceText.value_or(""), true).c_str());
    // Closes the licence with a newline when it lacks one so the end marker starts its own line; a
    // missing licence counts as ending in one, while an empty one prints a blank line.
    if (!c.licenceText.value_or("\n").ends_with('\n')) std::printf("\n");
    std::printf("--- end of licence text ---\n");

    // No sink here: the image is only hashed.
    const auto check = packer::CheckImage(path, c.blockStart, c.header);
    if (!check) return Fail("cannot read the image from " + path);
    const package::IntegrityRecordRead& record = check->integrity;
    switch (record.state) {
        case package::IntegrityState::Absent:
            std::printf("%-25snone\n", "integrity record:");
            break;
        case package::IntegrityState::Present:
            std::printf("%-25sSHA-256 %s\n",
                        "integrity record:", packer::Hex(record.record.digest).c_str());
            break;
        case package::IntegrityState::Damaged:
            std::printf("%-25sdamaged: %s\n", "integrity record:", record.problem.detail.c_str());
            break;
    }
    std::printf("%-25s%s\n", "image SHA-256:",
                check->digest ? packer::Hex(*check->digest).c_str()
                              : "none (the file ends inside the image)");
    std::printf("%-25s%s\n", "integrity check:", packer::VerdictText(check->verdict));
    // Only Damaged fails; a package without an integrity record exits 0, as the footer says.
    return check->verdict == packer::ImageVerdict::Damaged ? kFailed : 0;
}

int RunExtract(const std::string& path, const std::string& output, bool force) {
    package::PackageHeader header;
    std::int64_t blockStart = 0;
    // Extract uses the plain header read, which only accepts or refuses, and leaves the reason to
    // inspect.
    if (!package::ReadPackageHeader(path, header, blockStart)) {
        return Fail(path + " holds no well-formed package (korvane-pack inspect tells why)");
    }
    // Declared before out, so out is destroyed first, removing an uncommitted temporary file, and
    // only then do held signals act.
    const DeferredSignals deferred;
    packer::AtomicOutput out;
    if (std::string error = out.Open(output, 0666); !error.empty()) return Fail(error);
    bool written = true;
    const auto check =
        packer::CheckImage(path, blockStart, header, [&](std::span<const std::uint8_t> part) {
            // A failed write makes the sink return false, so CheckImage returns nothing; written
            // is therefore tested before check to give the right message.
            written = std::fwrite(part.data(), 1, part.size(), out.file()) == part.size();
            return written;
        });
    if (!written) return Fail("cannot write " + output);
    // No digest means the file ends inside the image; even --force does not write a truncated
    // image.
    if (!check || !check->digest) return Fail("cannot read the image from " + path);
    if (check->verdict == packer::ImageVerdict::Damaged) {
        const std::string why = check->integrity.state == package::IntegrityState::Damaged
                                    ? check->integrity.problem.detail
                                    : "it does not match its integrity record";
        // Without --force the temporary output goes with `out`: nothing is written.
        if (!force) return Fail("image damaged: " + why + "; nothing written (--force writes it)");
        std::fprintf(stderr, "korvane-pack: image damaged: %s; written anyway\n", why.c_str());
    }
    // Commit comes only after the verdict, so the final name never holds an image that was
    // refused.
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
    // Exactly one subcommand; running with none is a parse error and exits 2.
    app.require_subcommand(1);
    app.footer(
        "Exit status: 0 on success (inspect: the package is well formed and its image\n"
        "verified or without an integrity record), 1 on failure (inspect: no well-formed\n"
        "package, or the image damaged), 2 for a wrong command line.\n"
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
    // Bounded by kInt32Max because the gap counts toward 32-bit offsets.
    build
        ->add_option("--payload-gap", b.payloadGap,
                     "zero bytes before the image (after the licence and its integrity record)")
        ->check(CLI::Range(std::int64_t{0}, kInt32Max));
    build->add_flag("--no-integrity-record", b.noIntegrityRecord,
                    "leave out the image's SHA-256, as packages made before it had none");

    std::string inspectPath;
    CLI::App* inspect = app.add_subcommand(
        "inspect",
        "Show the package's fields and texts, whether it is well formed, and whether its image "
        "matches its integrity record.");
    inspect->add_option("FILE", inspectPath, "an update executable")->required();

    std::string extractPath, extractOutput;
    bool extractForce = false;
    CLI::App* extract = app.add_subcommand(
        "extract",
        "Write the package's firmware image, descrambled, once it matches its integrity record.");
    extract->add_option("FILE", extractPath, "an update executable")->required();
    extract->add_option("-o,--output", extractOutput, "the image file to write")->required();
    extract->add_flag("--force", extractForce, "write the image even when it is damaged");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints help, the version or the error and returns 0 only for --help and
        // --version; every other parse error becomes kUsage.
        return app.exit(e) == 0 ? 0 : kUsage;
    }
    if (build->parsed()) return RunBuild(b);
    if (inspect->parsed()) return RunInspect(inspectPath);
    if (extract->parsed()) return RunExtract(extractPath, extractOutput, extractForce);
    return kUsage;
}
