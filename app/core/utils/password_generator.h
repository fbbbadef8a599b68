#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace klemvora {

// Strong passwords for protecting backup files: 16 to 20 characters, at least
// one lower-case letter, upper-case letter, digit and symbol each, nothing
// outside those 83 characters (no spaces, nothing a keyboard layout could
// turn into something else).
class PasswordGenerator {
 public:
  PasswordGenerator() = delete;

  static constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
  static constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr std::string_view kDigits = "0123456789";
  static constexpr std::string_view kSymbols = "!@#$%^&*()-_=+[]{}<>?";

  // Fills its argument with random bytes.
  using RandomBytes = std::function<void(std::span<std::uint8_t>)>;

  // Draws from secureRandomFill.
  // @throw StateError when that source cannot deliver.
  [[nodiscard]] static std::string generate();

  // The same with another source of bytes; tests use it to see every choice.
  [[nodiscard]] static std::string generate(const RandomBytes& random);

  // A value drawn uniformly from [0, bound), bound > 0: draws that would
  // favour the low values (the top, incomplete stretch of 32-bit values) are
  // thrown away and drawn again.
  [[nodiscard]] static std::uint32_t uniformBelow(std::uint32_t bound, const RandomBytes& random);
};

}  // namespace klemvora
