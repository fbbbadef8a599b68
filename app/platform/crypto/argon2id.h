#pragma once

// Argon2id (version 0x13) key derivation over libargon2, loaded on first use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace klemvora {

struct Argon2idParams {
  std::uint32_t iterations = 3;
  std::uint32_t memoryKiB = 65536;
  std::uint32_t parallelism = 1;
};

// The inputs of one derivation. The secret key and the associated data are
// empty for every use of ours; they are here so the function can be checked
// against published vectors that use them.
struct Argon2idInput {
  std::span<const std::uint8_t> password;
  std::span<const std::uint8_t> salt;
  std::span<const std::uint8_t> secret = {};
  std::span<const std::uint8_t> associatedData = {};
};

// `outputLength` bytes of Argon2id. Slow by design (it takes the whole memory
// cost): call it off the UI thread. Throws CryptoError when the library
// cannot be loaded, refuses the inputs (a salt shorter than 8 bytes, for one)
// or runs out of memory.
[[nodiscard]] std::vector<std::uint8_t> argon2id(const Argon2idInput& input, const Argon2idParams& params,
                                                 std::size_t outputLength);

// A 32-byte key from a text password (its UTF-8 bytes) and a salt.
[[nodiscard]] std::array<std::uint8_t, 32> deriveArgon2idKey(std::string_view password,
                                                             std::span<const std::uint8_t> salt,
                                                             const Argon2idParams& params = {});

}  // namespace klemvora
