#pragma once
// Package files built byte by byte, for the cases the writer refuses to make:
// every field of the header and trailer can lie, bytes can be cut or appended.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/package_format.h"

namespace testsupport {

struct PackageFixture {
    std::string program =
        "\x7f"
        "ELF program bytes";  // before the block
    std::string printerName = "KV-7000";
    std::string firmwareVersion = "Ver 2.31";
    std::string modelKey = "KV-7";
    std::string licenceText = "licence\n";
    std::string gap;  // plain bytes between the licence text and the image
    std::string image = "firmware image bytes";

    // When set, stored instead of the header that describes the texts and image.
    std::optional<package::PackageHeader> header;
    // When set, the block is cut to this many bytes (the trailer then tells the
    // cut length unless blockLength says otherwise).
    std::optional<std::size_t> blockBytes;
    std::optional<std::int32_t> blockLength;  // stored N; default: the block's length
    std::string marker{package::kMarker};
    std::string trailing;  // bytes after the marker

    // The header that matches the texts, gap and image.
    package::PackageHeader TrueHeader() const;
    // The plain block: header, texts, gap, image.
    std::string PlainBlock() const;
    // The whole file.
    std::vector<std::uint8_t> Bytes() const;
    void WriteTo(const std::string& path) const;
};

}  // namespace testsupport
