#include "pages/ip_address_edit.h"

#include <algorithm>
#include <array>

namespace {

// The field's text is looked at through a buffer of this many characters.
constexpr std::size_t kMaxTextChars = 255;
// Digits stop being accepted at this length; dots are not limited by it.
constexpr std::size_t kMaxTypedLength = 15;
constexpr int kMaxDots = 3;

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters (not bytes) of a UTF-8 text.
std::size_t CharCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

// The first `limit` characters of a UTF-8 text.
std::string_view FirstChars(std::string_view text, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsUtf8Continuation(text[i])) continue;
        if (chars == limit) return text.substr(0, i);
        ++chars;
    }
    return text;
}

bool IsBlank(char c) {
    // The C locale's white space, which "%d" skips.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one "%d" at `pos`: blanks, an optional sign, at least one digit. The
// value is kept only as far as the range test needs it, so a digit string of
// any length is judged by its full value without overflowing.
struct Number {
    bool read = false;
    bool inRange = false;  // 0..255
    int value = 0;
};

Number ReadNumber(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    Number n;
    bool large = false;
    while (pos < text.size() && IsDigit(text[pos])) {
        n.read = true;
        if (!large) {
            n.value = n.value * 10 + (text[pos] - '0');
            large = n.value > 255;
        }
        ++pos;
    }
    // "-0" is 0; every other negative number is out of range.
    n.inRange = n.read && !large && (!negative || n.value == 0);
    return n;
}

}  // namespace

std::string CIpAddressEdit::CurrentText() const {
    return std::string(FirstChars(GetWindowText(), kMaxTextChars));
}

bool CIpAddressEdit::OnChar(unsigned character) {
    const std::string text = CurrentText();
    if (character == '.') {
        return std::count(text.begin(), text.end(), '.') < kMaxDots;
    }
    if (character == 0x08) return true;  // backspace
    if (character >= '0' && character <= '9') return CharCount(text) < kMaxTypedLength;
    return false;
}

std::optional<std::string> CIpAddressEdit::ParseAddress(std::string_view text) {
    std::array<int, 4> parts{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            // The dot must follow the number at once.
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        const Number n = ReadNumber(text, pos);
        if (!n.inRange) return std::nullopt;
        parts[i] = n.value;
    }
    return std::to_string(parts[0]) + '.' + std::to_string(parts[1]) + '.' +
           std::to_string(parts[2]) + '.' + std::to_string(parts[3]);
}

bool CIpAddressEdit::IsValidAddress() const {
    return ParseAddress(CurrentText()).has_value();
}

bool CIpAddressEdit::GetAddress(std::string& out) const {
    const auto address = ParseAddress(CurrentText());
    if (!address) return false;
    out = *address;
    return true;
}
