// The transform: the key byte is chosen by the block offset alone, so any read
// of any size at any place descrambles correctly, and it undoes itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "package/descramble.h"
#include "package/package_format.h"

namespace {

const std::uint8_t* Key() {
    return reinterpret_cast<const std::uint8_t*>(package::kKeyAndMarker);
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(Descramble, EachByteUsesTheKeyByteOfItsOwnBlockOffset) {
    // Zero bytes turn into the key bytes themselves. The lengths cross the
    // 16-byte steps and the tail; the offsets include the ones the format names:
    // the printer name at 24 starts with key byte 8, a read at 30 with 14.
    const std::int64_t offsets[] = {
        0, 1, 7, 15, 16, 24, 30, 1'000'003, std::numeric_limits<std::int32_t>::max()};
    const std::int64_t lengths[] = {1, 5, 15, 16, 17, 33, 100};
    for (const std::int64_t offset : offsets) {
        for (const std::int64_t length : lengths) {
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length), 0);
            package::Descramble(buffer.data(), length, offset);
            for (std::int64_t i = 0; i < length; ++i) {
                ASSERT_EQ(buffer[std::size_t(i)], Key()[(offset + i) & 15])
                    << "offset " << offset << ", length " << length << ", byte " << i;
            }
        }
    }
    std::uint8_t nameByte = 0;
    package::Descramble(&nameByte, 1, 24);
    EXPECT_EQ(nameByte, Key()[8]);
    std::uint8_t five[5] = {};
    package::Descramble(five, 5, 30);
    EXPECT_EQ(std::vector<std::uint8_t>(five, five + 5),
              (std::vector<std::uint8_t>{Key()[14], Key()[15], Key()[0], Key()[1], Key()[2]}));
}

TEST(Descramble, ReadsOfAnySizesGiveTheSameBytesAsOneRead) {
    const std::vector<std::uint8_t> stored = RandomBytes(64 * 1024 + 13, 7);
    std::mt19937 random(11);
    for (const std::int64_t base : {0, 5, 24, 4099}) {
        std::vector<std::uint8_t> whole = stored;
        package::Descramble(whole.data(), std::int64_t(whole.size()), base);
        for (int split = 0; split < 20; ++split) {
            // Pieces of 1 to 300 bytes, so most start at odd addresses and offsets.
            std::vector<std::uint8_t> pieces = stored;
            for (std::size_t at = 0; at < pieces.size();) {
                const std::size_t n = std::min<std::size_t>(1 + random() % 300, pieces.size() - at);
                package::Descramble(pieces.data() + at, std::int64_t(n), base + std::int64_t(at));
                at += n;
            }
            ASSERT_EQ(pieces, whole) << "base " << base << ", split " << split;
        }
    }
}

TEST(Descramble, AppliedTwiceRestoresTheBytes) {
    const std::vector<std::uint8_t> plain = RandomBytes(1000, 3);
    for (const std::int64_t offset : {0, 9, 123457}) {
        std::vector<std::uint8_t> bytes = plain;
        package::Descramble(bytes.data(), std::int64_t(bytes.size()), offset);
        EXPECT_NE(bytes, plain);
        package::Descramble(bytes.data(), std::int64_t(bytes.size()), offset);
        EXPECT_EQ(bytes, plain) << "offset " << offset;
    }
}

TEST(Descramble, LengthOfZeroOrLessChangesNothing) {
    const std::vector<std::uint8_t> plain = RandomBytes(32, 5);
    for (const std::int64_t length : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-16},
                                      std::numeric_limits<std::int64_t>::min()}) {
        std::vector<std::uint8_t> bytes = plain;
        package::Descramble(bytes.data(), length, 3);
        EXPECT_EQ(bytes, plain) << "length " << length;
    }
}

}  // namespace
