#pragma once

#include <memory>

#include "app/executable_file.h"

#include <cstdint>
#include <optional>
#include <string>

#include "package/integrity_record.h"
#include "package/package_check.h"
#include "package/package_format.h"

// The package the running program carries, as the command line sees it: the
// header, the texts converted to UTF-8 for a terminal, and the image's state
// against its integrity record.
class UpdatePackage {
public:
    enum class Integrity {
        NoRecord,  // made without a record: sent unchecked, as the wizard does
        Intact,    // the image is the one the record describes
        Damaged,   // it is not, or the record is unusable
        Stopped,   // the check was broken off by a request to end
    };

    // Reads the package of the program's own file. loaded() is false when
    // there is none, or it is not well formed.
    static UpdatePackage OfRunningProgram();
    // The same for another file (tests).
    static UpdatePackage OfFile(const std::string& path);

    bool loaded() const { return loaded_; }
    // Why it is not loaded, or why CheckImage found it damaged: the rule it
    // breaks.
    const package::PackageProblem& problem() const { return problem_; }
    const std::string& path() const { return file_->Path(); }
    // The file every read goes through, opened once: a file replaced on disk
    // meanwhile changes nothing.
    const package::PackageSource& source() const { return *file_; }
    const package::PackageHeader& header() const { return header_; }
    std::int64_t blockStart() const { return blockStart_; }
    std::int64_t imageSize() const { return header_.payloadSize; }

    const std::string& printerName() const { return printerName_; }          // UTF-8
    const std::string& firmwareVersion() const { return firmwareVersion_; }  // UTF-8
    const std::string& modelKey() const { return modelKey_; }                // UTF-8
    const std::string& modelKeyBytes() const { return modelKeyBytes_; }      // as stored
    const std::string& licenceText() const { return licenceText_; }          // UTF-8

    bool hasIntegrityRecord() const;
    // Reads the whole image and checks it against the record (NoRecord at
    // once when there is none). Stops when the program is asked to end. A
    // damaged image is logged, with the rule, once per check.
    Integrity CheckImage();
    // The record, once CheckImage found the image intact.
    const package::IntegrityRecord* record() const { return record_ ? &*record_ : nullptr; }

    // "verified", "damaged", "no integrity record", "check broken off".
    static const char* IntegrityText(Integrity integrity);

private:
    static UpdatePackage Of(platform::OwnExecutable file);
    Integrity Damaged(package::PackageProblem problem);

    bool loaded_ = false;
    package::PackageProblem problem_;
    std::shared_ptr<const ExecutableFile> file_;
    package::PackageHeader header_;
    std::int64_t blockStart_ = 0;
    std::string printerName_;
    std::string firmwareVersion_;
    std::string modelKey_;
    std::string modelKeyBytes_;
    std::string licenceText_;
    package::IntegrityRecordRead integrity_;
    std::optional<package::IntegrityRecord> record_;
};
