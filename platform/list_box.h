#pragma once

#include <string>

#include "platform/control.h"

namespace platform {

inline constexpr int LB_ERR = -1;

// A list of text entries, not sorted. Changing it from code raises no
// notification; a selection made by the user does.
class CListBox : public Control {
public:
    void ResetContent();
    int InsertString(int index, std::string_view text);  // index of the new entry
    int GetCount() const;
    int GetCurSel() const;                 // LB_ERR when nothing is selected
    void SetCurSel(int index);             // -1 clears the selection
    std::string GetText(int index) const;  // UTF-8
};

}  // namespace platform
