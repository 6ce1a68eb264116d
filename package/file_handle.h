#pragma once
// A read-only stdio stream that closes itself.

#include <cstdio>
#include <memory>
#include <string>

namespace package {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

inline FileHandle OpenForReading(const std::string& path) {
    return FileHandle(std::fopen(path.c_str(), "rb"));
}

}  // namespace package
