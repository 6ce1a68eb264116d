#include "app/update_package.h"

#include "package/package_reader.h"
#include "package/payload_reader.h"
#include "platform/diagnostics.h"
#include "platform/own_executable.h"
#include "platform/termination_signals.h"
#include "platform/utf8_text.h"
#include "transfer/image_verifier.h"
#include "transfer/payload_loop.h"

UpdatePackage UpdatePackage::OfRunningProgram() {
    return Of(platform::OwnExecutable::OpenRunning());
}

UpdatePackage UpdatePackage::OfFile(const std::string& path) {
    return Of(platform::OwnExecutable::Open(path));
}

UpdatePackage UpdatePackage::Of(platform::OwnExecutable file) {
    UpdatePackage p;
    p.file_ = std::make_shared<const ExecutableFile>(std::move(file));
    const package::PackageContents contents = package::ReadPackage(*p.file_);
    p.problem_ = contents.problem;
    if (!contents.loaded()) return p;
    p.loaded_ = true;
    p.header_ = contents.header;
    p.blockStart_ = contents.blockStart;
    p.printerName_ = platform::TextAsUtf8(contents.printerName);
    p.firmwareVersion_ = platform::TextAsUtf8(contents.firmwareVersion);
    p.modelKey_ = platform::TextAsUtf8(contents.modelKey);
    p.modelKeyBytes_ = contents.modelKey;
    if (contents.licenceText) p.licenceText_ = platform::TextAsUtf8(*contents.licenceText);
    p.integrity_ = package::ReadIntegrityRecord(*p.file_, p.blockStart_, p.header_);
    return p;
}

bool UpdatePackage::hasIntegrityRecord() const {
    return integrity_.state != package::IntegrityState::Absent;
}

UpdatePackage::Integrity UpdatePackage::CheckImage() {
    record_.reset();
    if (integrity_.state == package::IntegrityState::Absent) return Integrity::NoRecord;
    if (integrity_.state == package::IntegrityState::Damaged) return Damaged(integrity_.problem);
    package::PayloadReader reader;
    if (!reader.Open(*file_)) {
        return Damaged({package::PackageFault::FileUnreadable, "the image cannot be opened"});
    }
    const auto result = ImageVerifier::Check(
        reader, blockStart_, header_, integrity_.record, transfer::PayloadLoop::kChunkSize,
        [] { return platform::TerminationSignals::Requested() == 0; });
    switch (result) {
        case ImageVerifier::Result::Intact:
            record_ = integrity_.record;
            return Integrity::Intact;
        case ImageVerifier::Result::Stopped:
            return Integrity::Stopped;
        case ImageVerifier::Result::Damaged:
            break;
    }
    return Damaged({package::PackageFault::ImageMismatch, {}});
}

UpdatePackage::Integrity UpdatePackage::Damaged(package::PackageProblem problem) {
    problem_ = std::move(problem);
    platform::Diagnostics::Failure(platform::Diagnostics::Area::Package, "check image",
                                   problem_.Text());
    return Integrity::Damaged;
}

const char* UpdatePackage::IntegrityText(Integrity integrity) {
    switch (integrity) {
        case Integrity::NoRecord:
            return "no integrity record";
        case Integrity::Intact:
            return "verified";
        case Integrity::Damaged:
            return "damaged";
        case Integrity::Stopped:
            return "check broken off";
    }
    return "";
}
