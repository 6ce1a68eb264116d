#include "package/package_format.h"

namespace package {
namespace {

std::int32_t LoadLe32(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                            std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    return static_cast<std::int32_t>(v);
}

void StoreLe32(std::int32_t value, std::uint8_t* p) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

PackageHeader DecodeHeader(const std::uint8_t (&bytes)[kHeaderSize]) {
    return {LoadLe32(bytes + 0),  LoadLe32(bytes + 4),  LoadLe32(bytes + 8),
            LoadLe32(bytes + 12), LoadLe32(bytes + 16), LoadLe32(bytes + 20)};
}

void EncodeHeader(const PackageHeader& h, std::uint8_t (&bytes)[kHeaderSize]) {
    StoreLe32(h.payloadOffset, bytes + 0);
    StoreLe32(h.payloadSize, bytes + 4);
    StoreLe32(h.printerNameLength, bytes + 8);
    StoreLe32(h.firmwareVersionLength, bytes + 12);
    StoreLe32(h.modelKeyLength, bytes + 16);
    StoreLe32(h.licenceTextLength, bytes + 20);
}

bool IsWellFormed(const PackageHeader& h, std::int64_t blockLength) {
    const std::int32_t fields[] = {h.payloadOffset,         h.payloadSize,    h.printerNameLength,
                                   h.firmwareVersionLength, h.modelKeyLength, h.licenceTextLength};
    for (const std::int32_t f : fields) {
        if (f < 0) return false;
    }
    const auto limit = static_cast<std::int32_t>(kShortTextLimit);
    if (h.printerNameLength > limit || h.firmwareVersionLength > limit ||
        h.modelKeyLength > limit) {
        return false;
    }
    // 64-bit sums: four 31-bit lengths cannot overflow them.
    const std::int64_t textsEnd = std::int64_t{kHeaderSize} + h.printerNameLength +
                                  h.firmwareVersionLength + h.modelKeyLength + h.licenceTextLength;
    const std::int64_t imageEnd = std::int64_t{h.payloadOffset} + h.payloadSize;
    return h.payloadSize > 0 && textsEnd <= blockLength && imageEnd <= blockLength;
}

}  // namespace package
