#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/edit.h"

// The printer's IPv4 address field. Typed characters are limited to digits,
// dots and backspace; text that arrives otherwise (paste, Shift+Insert) is not
// filtered, so the address check never relies on the filter.
class CIpAddressEdit : public platform::CEdit {
public:
    // Typed characters: a dot while the text holds fewer than three, a digit
    // while the text is shorter than 15 characters, backspace always; nothing
    // else.
    bool OnChar(unsigned character) override;

    // True when the text reads as four numbers from 0 to 255 separated by dots,
    // the way "%d.%d.%d.%d" reads it (blanks before a number, a sign, leading
    // zeros are accepted; whatever follows the fourth number is ignored).
    bool IsValidAddress() const;
    // The address written plainly ("10.1.0.255"); `out` is left as it was and
    // the result is false when the text is not an address.
    bool GetAddress(std::string& out) const;

    // The check on a given text: the normalised address, or nothing.
    static std::optional<std::string> ParseAddress(std::string_view text);

private:
    // The text as the field's operations see it: its first 255 characters.
    std::string CurrentText() const;
};
