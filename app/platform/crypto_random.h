#pragma once

// The one secure random source of the application (keys, seeds, ids), and the
// text form our keys are stored in.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace klemvora {

// Fills `bytes` from the kernel's random source (getrandom(2)). Throws
// StateError when the source cannot deliver: a weak key must never be used in
// place of a strong one.
void secureRandomFill(std::span<std::uint8_t> bytes);

// `count` bytes from secureRandomFill, with its error.
[[nodiscard]] std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// Padded base64url (RFC 4648 section 5): A-Z a-z 0-9 - _ and "=" padding.
[[nodiscard]] std::string base64UrlEncode(std::span<const std::uint8_t> bytes);

}  // namespace klemvora
