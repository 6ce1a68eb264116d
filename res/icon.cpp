// Icon 128: a small printer with a sheet in the feeder and one coming out, drawn
// for this program at 32x32 and 16x16 in 16 colours.

#include <array>

#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace res {
namespace {

// 0 outline, 1 slot, 2 print lines, 3 body, 4 paper, 5 text, 6 lamp; f transparent.
constexpr std::array<std::uint32_t, 16> kPalette{
    0x202020, 0x404040, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x1F4FAF, 0x20C040, 0x000000,
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000};

// Each character of kLarge is one pixel. There are 32 rows of 32 characters, read from the top row
// down. The lamp, for example, is the "66" at columns 24 and 25 of rows 22 and 23, counting from
// 0.
constexpr std::string_view kLarge =
    "ffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffff"
    "fffffffff00000000000000fffffffff"
    "fffffffff04444444444440fffffffff"
    "fffffffff04444444444440fffffffff"
    "fffffffff04222222222240fffffffff"
    "fffffffff04444444444440fffffffff"
    "fffffffff04222222222240fffffffff"
    "fffffffff04444444444440fffffffff"
    "fffffffff04222222222240fffffffff"
    "fffffffff04444444444440fffffffff"
    "fff00000000000000000000000000fff"
    "fff04444444444444444444444440fff"
    "fff04444444444444444444444440fff"
    "fff03333333333333333333333330fff"
    "fff03333333333333333333333330fff"
    "fff03333333333333333333333330fff"
    "fff03300000000000000000000330fff"
    "fff03300000000000000000000330fff"
    "fff03333000000000000000033330fff"
    "fff03333044444444444444033330fff"
    "fff03333044444444444444033330fff"
    "fff03333045555555555554066330fff"
    "fff03333044444444444444066330fff"
    "fff03333044444444444444033330fff"
    "fff00000045555555554444000000fff"
    "ffffffff0444444444444440ffffffff"
    "ffffffff0444444444444440ffffffff"
    "ffffffff0444444444444440ffffffff"
    "ffffffff0000000000000000ffffffff"
    "ffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffff";

// kSmall is the same picture at 16 rows of 16 characters, 256 in all, so each row must stay
// exactly 16 characters long.
constexpr std::string_view kSmall =
    "ffffffffffffffff"
    "ffff00000000ffff"
    "ffff04222240ffff"
    "ffff04444440ffff"
    "ffff04222240ffff"
    "ffff00000000ffff"
    "ff444444444444ff"
    "ff033333333330ff"
    "ff000000000000ff"
    "ff000000000000ff"
    "ff030000000030ff"
    "ff030555555060ff"
    "ff000555554000ff"
    "ffff04444440ffff"
    "ffff00000000ffff"
    "ffffffffffffffff";

// The large image comes first and the small one second, and both share one palette. Each image's
// number must equal its string's row length.
constexpr std::array kImages{IconImage{32, kPalette, kLarge}, IconImage{16, kPalette, kSmall}};

}  // namespace

// LoadIcon returns a span over static constexpr storage, so the span stays valid after the call.
std::span<const IconImage> LoadIcon(int id) {
    // The table holds only the program icon. Any other number, such as 102, gives an empty span.
    if (id != IDR_MAINFRAME) return {};
    return kImages;
}

}  // namespace res
