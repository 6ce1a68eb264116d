#pragma once

#include <memory>

#include "platform/control.h"

namespace platform {

// An edit box. Subclasses may filter typed characters by overriding OnChar.
class CEdit : public Control {
public:
    CEdit();
    ~CEdit() override;
    void Attach(QWidget* widget) override;

    // The character code a key produces, before it is inserted (0x08 backspace,
    // 0x0D Enter, 0x1B Esc, 0x01..0x1A for Ctrl+letter, otherwise the character).
    // Returns true to let the edit box handle it, false to discard it. Keys that
    // produce no character (arrows, Delete, Home, Shift+Insert) never come here.
    // Ctrl+Backspace delivers 0x7F. Text that an input method commits comes
    // here too, one character at a time, as if it had been typed.
    virtual bool OnChar(unsigned character);

    // Whether an input method (a Japanese IME) composes text for the box.
    void EnableInputMethod(bool enable);

private:
    struct Filter;
    std::unique_ptr<Filter> filter_;
};

}  // namespace platform
