#pragma once
// Packed update executables for tests: the real korvane program with a package
// appended by the real writer.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/package_writer.h"

namespace testsupport {

// A typical package's texts: Japanese licence, short names.
packer::PackageContent DemoContent();

// A deterministic pseudo-random image of the given size.
std::vector<std::uint8_t> MakeImage(std::size_t size, std::uint32_t seed = 1);

// Packs the korvane program with content and image into path; fails the test
// (and throws) when the writer refuses.
void PackUpdate(const std::string& path, const packer::PackageContent& content,
                const std::vector<std::uint8_t>& image);
// The same with another program in front of the package (a test program
// that runs the wizard as korvane does).
void PackUpdate(const std::string& program, const std::string& path,
                const packer::PackageContent& content, const std::vector<std::uint8_t>& image);

// Flips one bit of the package byte at blockOffset in the file at path, in
// place (the transform is a XOR, so the plain byte flips the same bit). Fails
// the test when path holds no package.
void FlipPackageBit(const std::string& path, std::int64_t blockOffset);

}  // namespace testsupport
