#pragma once
// Dialog templates as data: what the platform layer builds windows from.

#include <cstdint>
#include <span>
#include <string_view>

namespace res {

// Window and control styles. The values only need to be distinct bits within
// their group; the names say what each asks of the platform layer.
namespace style {
inline constexpr std::uint32_t WS_CHILD = 0x4000'0000;
inline constexpr std::uint32_t WS_POPUP = 0x8000'0000;
inline constexpr std::uint32_t WS_VISIBLE = 0x1000'0000;
inline constexpr std::uint32_t WS_DISABLED = 0x0800'0000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C0'0000;
inline constexpr std::uint32_t WS_BORDER = 0x0080'0000;
inline constexpr std::uint32_t WS_VSCROLL = 0x0020'0000;
inline constexpr std::uint32_t WS_SYSMENU = 0x0008'0000;
inline constexpr std::uint32_t WS_GROUP = 0x0002'0000;
inline constexpr std::uint32_t WS_TABSTOP = 0x0001'0000;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080;
inline constexpr std::uint32_t DS_SETFONT = 0x0040;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x0004'0000;  // extended style

// Per-kind styles (low word).
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x0009;
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t ES_READONLY = 0x0800;
inline constexpr std::uint32_t ES_WANTRETURN = 0x1000;
inline constexpr std::uint32_t LBS_NOTIFY = 0x0001;
inline constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr std::uint32_t SS_LEFT = 0x0000;
inline constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr std::uint32_t PBS_BORDER = 0x0001;  // progress bar drawn with a border
}  // namespace style

enum class ControlKind { PushButton, RadioButton, Edit, ListBox, Static, Progress };

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string_view text;  // UTF-8
    int x, y, cx, cy;       // dialog units
    std::uint32_t style;
};

// A text that names a control for screen readers. Where a control of the same
// template shows that text, that control is the label, and readers say the two
// together; otherwise the text is the control's name alone.
struct ControlLabel {
    int controlId;
    std::string_view text;  // UTF-8
};

struct DialogTemplate {
    int id;
    int cx, cy;  // dialog units
    std::uint32_t style;
    std::uint32_t exStyle;
    std::string_view caption;  // UTF-8, empty for a child
    std::string_view fontFace;
    int fontPointSize;
    std::span<const ControlTemplate> controls;
    std::span<const ControlLabel> labels;
};

// The template with the given number, or nullptr.
const DialogTemplate* FindDialogTemplate(int id);

// A string of the string table (UTF-8); empty for a number that has none.
std::string_view LoadString(int id);

// Icon 128 at one size: a 16-colour palette (0xRRGGBB, index 15 is transparent)
// and size*size palette indices, row by row.
struct IconImage {
    int size;
    std::span<const std::uint32_t, 16> palette;
    std::string_view pixels;  // one hex digit per pixel
};
std::span<const IconImage> LoadIcon(int id);

}  // namespace res
