#pragma once

#include <cstdint>

namespace package {

// XORs each byte with the key byte of its own block offset: byte i of a buffer
// that starts at block offset p becomes byte i ^ key[(p + i) & 15]. So any
// region can be read in pieces of any size, and the transform is its own
// inverse. A length of 0 or less changes nothing.
void Descramble(std::uint8_t* buffer, std::int64_t length, std::int64_t blockOffset);

}  // namespace package
