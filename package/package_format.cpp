/*
 * Converts the format's 32-bit little-endian integers and the 24-byte header to and from their
 * stored bytes. Header fields sit at offsets 0, 4, 8, 12, 16 and 20, in declaration order.
 */
#include "package/package_format.h"

namespace package {

std::int32_t LoadLe32(const std::uint8_t* p) {
    // The bytes are assembled unsigned so a shift by 24 cannot overflow a signed int; stored bytes
    // FF FF FF FF give -1 after the cast.
    const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                            std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    return static_cast<std::int32_t>(v);
}

void StoreLe32(std::int32_t value, std::uint8_t* p) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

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

}  // namespace package
