#pragma once
// SHA-256 from the system's crypto library, which uses the CPU's SHA
// instructions where there are any. It lives apart from the rest of the
// platform layer (its own small library without Qt), so the vendor's tools
// can hash too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

class Sha256Digest {
public:
    static constexpr std::size_t kSize = 32;
    using Value = std::array<std::uint8_t, kSize>;

    // Throws std::bad_alloc when the library has no memory for a context.
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;

    // Adds bytes to what is hashed. Throws std::runtime_error if the library fails.
    void Update(std::span<const std::uint8_t> bytes);

    // The digest of every byte given since construction or the last Final;
    // then starts over. Throws std::runtime_error if the library fails.
    Value Final();

    // The digest of bytes in one call.
    static Value Of(std::span<const std::uint8_t> bytes);

private:
    struct Context;  // the library's context, kept out of this header
    std::unique_ptr<Context> context_;
};

}  // namespace platform
