#pragma once
// The fields of a mark on our print jobs (machine/boot/process name space/
// process/start), taken apart and put together again, for marks of runs that
// tests make up.

#include <string>
#include <vector>

namespace testsupport {

// The fields between the slashes, empty ones kept: "" is one empty field.
std::vector<std::string> MarkFields(const std::string& mark);

// The fields joined with slashes.
std::string JoinMark(const std::vector<std::string>& fields);

}  // namespace testsupport
