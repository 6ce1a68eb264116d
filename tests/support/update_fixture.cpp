/*
 * Builds packed update files for tests from the real package writer and fixed demo texts, and
 * corrupts them on purpose.
 */
#include "tests/support/update_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "package/package_reader.h"

namespace testsupport {

packer::PackageContent DemoContent() {
    packer::PackageContent c;
    c.printerName = "KV-7000 シリーズ";
    c.firmwareVersion = "Ver 2.31";
    c.modelKey = "KV-7";
    c.licenceText =
        "使用許諾契約書\n\nこのソフトウェアを使用する前に、以下の条件をお読みください。\n";
    return c;
}

std::vector<std::uint8_t> MakeImage(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> image(size);
    std::mt19937 random(seed);
    // Each byte keeps the low eight bits of one draw, so the same size and seed always give the
    // same image.
    for (auto& b : image) b = static_cast<std::uint8_t>(random());
    return image;
}

void PackUpdate(const std::string& path, const packer::PackageContent& content,
                const std::vector<std::uint8_t>& image) {
    PackUpdate(KORVANE_EXE, path, content, image);
}

void PackUpdate(const std::string& program, const std::string& path,
                const packer::PackageContent& content, const std::vector<std::uint8_t>& image) {
    const std::string error = packer::WritePackedExecutable(program, content, image, path);
    if (!error.empty()) {
        ADD_FAILURE() << "packing " << path << ": " << error;
        // Throwing as well as failing stops the caller from carrying on with a file that was not
        // written.
        throw std::runtime_error(error);
    }
}

void FlipPackageBit(const std::string& path, std::int64_t blockOffset) {
    package::PackageHeader header;
    std::int64_t blockStart = 0;
    ASSERT_TRUE(package::ReadPackageHeader(path, header, blockStart)) << path;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(blockStart + blockOffset);
    char byte = 0;
    ASSERT_TRUE(file.get(byte)) << "no byte at block offset " << blockOffset;
    file.seekp(blockStart + blockOffset);
    // XOR with 0x10 flips bit 4 only; for instance, 0x41 becomes 0x51. The seekp before put
    // repositions the stream after the read, which an fstream needs before it switches to writing.
    file.put(static_cast<char>(byte ^ 0x10));
    ASSERT_TRUE(file.flush());
}

}  // namespace testsupport
