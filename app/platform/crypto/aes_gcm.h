#pragma once

// AES-256-GCM with a 12-byte nonce, a 16-byte tag and no associated data,
// over OpenSSL's EVP interface, loaded on first use.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace klemvora {

inline constexpr std::size_t kAesGcmKeySize = 32;
inline constexpr std::size_t kAesGcmNonceSize = 12;
inline constexpr std::size_t kAesGcmTagSize = 16;

struct AesGcmSealed {
  std::vector<std::uint8_t> ciphertext;  // as long as the plaintext
  std::array<std::uint8_t, kAesGcmTagSize> tag{};
};

// Throws CryptoError when the library cannot be loaded or fails.
[[nodiscard]] AesGcmSealed aes256GcmEncrypt(std::span<const std::uint8_t, kAesGcmKeySize> key,
                                            std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                                            std::span<const std::uint8_t> plaintext);

// The plaintext, or none when the tag does not match (a wrong key or a
// changed byte). Nothing of an unauthenticated plaintext is returned.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> aes256GcmDecrypt(
    std::span<const std::uint8_t, kAesGcmKeySize> key, std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
    std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t, kAesGcmTagSize> tag);

}  // namespace klemvora
