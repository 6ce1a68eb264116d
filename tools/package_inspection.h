#pragma once
// A close look at a file's package for korvane-pack inspect: every field that
// can be read, even from a package the readers refuse, and the rule it breaks.

#include <cstdint>
#include <optional>
#include <string>

#include "package/package_check.h"
#include "package/package_format.h"
#include "package/package_reader.h"

namespace packer {

// The format's own check (its verdict and every field it read on the way),
// and what the wizard's full read gives.
struct PackageInspection : package::PackageCheck {
    package::PackageContents contents;

    bool wellFormed() const { return contents.loaded(); }
};

// Inspects path. The verdict is the full read's own, so it always matches what
// the wizard would load.
PackageInspection InspectPackage(const std::string& path);

// bytes made safe for a terminal: valid UTF-8 passes (with line breaks and tabs
// when keepLayout), everything else becomes \xNN.
std::string Printable(const std::string& bytes, bool keepLayout);

}  // namespace packer
