#pragma once

#include <string>

#include "package/package_source.h"
#include "platform/own_executable.h"

// The file the wizard reads its package from: the program's own executable,
// held open from the start to the end of the run, so the full read, the header
// read at every transfer and the image all come from the same file.
class ExecutableFile : public package::PackageSource {
public:
    ExecutableFile() = default;
    explicit ExecutableFile(platform::OwnExecutable file) : m_file(std::move(file)) {}

    const std::string& Path() const { return m_file.Path(); }

    std::optional<std::int64_t> Size() const override { return m_file.Size(); }
    bool ReadAt(std::int64_t offset, std::span<std::uint8_t> buffer) const override {
        return m_file.ReadAt(offset, buffer);
    }

private:
    platform::OwnExecutable m_file;
};
