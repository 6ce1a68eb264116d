/*
 * Splits a mark at every slash, keeping empty fields, and joins fields back with slashes. For
 * example, "a//b" gives {"a", "", "b"}, which joins to "a//b" again.
 */
#include "tests/support/job_mark_fields.h"

namespace testsupport {

std::vector<std::string> MarkFields(const std::string& mark) {
    std::vector<std::string> f(1);
    for (const char c : mark) {
        if (c == '/') {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    return f;
}

std::string JoinMark(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "/" : "") + fields[i];
    return out;
}

}  // namespace testsupport
