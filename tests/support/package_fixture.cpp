/*
 * Builds a package file. The header bytes, texts, gap and image make up a block that is passed
 * through package::Descramble. Program bytes go before it; a four-byte length, the marker and
 * trailing bytes go after it. Each optional field overrides one piece, so the file can contradict
 * itself.
 */
#include "tests/support/package_fixture.h"

#include <fstream>
#include <stdexcept>

#include "package/descramble.h"

namespace testsupport {

package::PackageHeader PackageFixture::TrueHeader() const {
    package::PackageHeader h;
    h.printerNameLength = static_cast<std::int32_t>(printerName.size());
    h.firmwareVersionLength = static_cast<std::int32_t>(firmwareVersion.size());
    h.modelKeyLength = static_cast<std::int32_t>(modelKey.size());
    h.licenceTextLength = static_cast<std::int32_t>(licenceText.size());
    // The offset counts from the block's start. With the default texts, 7 + 8 + 4 + 8 = 27 bytes
    // plus kHeaderSize, and the gap is empty.
    h.payloadOffset = static_cast<std::int32_t>(package::kHeaderSize + printerName.size() +
                                                firmwareVersion.size() + modelKey.size() +
                                                licenceText.size() + gap.size());
    h.payloadSize = static_cast<std::int32_t>(image.size());
    return h;
}

std::string PackageFixture::PlainBlock() const {
    std::uint8_t bytes[package::kHeaderSize];
    package::EncodeHeader(header.value_or(TrueHeader()), bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + printerName +
           firmwareVersion + modelKey + licenceText + gap + image;
}

std::vector<std::uint8_t> PackageFixture::Bytes() const {
    std::string block = PlainBlock();
    // A blockBytes larger than the block leaves it whole.
    if (blockBytes) block.resize(std::min(*blockBytes, block.size()));
    package::Descramble(reinterpret_cast<std::uint8_t*>(block.data()),
                        static_cast<std::int64_t>(block.size()), 0);
    // By default this is the length after any cut.
    const auto n = static_cast<std::uint32_t>(blockLength.value_or(std::int32_t(block.size())));
    std::string file = program + block;
    // Low byte first: 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) file += static_cast<char>(n >> (8 * i));
    file += marker + trailing;
    return {file.begin(), file.end()};
}

void PackageFixture::WriteTo(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = Bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream failed, so flush reports it here.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace testsupport
