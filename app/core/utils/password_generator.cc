/*
 * Builds a password by drawing its length, then one character of each kind, then the rest from all
 * kinds joined, and finally shuffling. Every choice goes through uniformBelow, so all of them
 * consume the same byte source in that order.
 */
#include "core/utils/password_generator.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "platform/crypto_random.h"

namespace klemvora {
namespace {

constexpr std::size_t kMinimumLength = 16;
constexpr std::uint32_t kExtraLengths = 5;  // 16 to 20

char pick(std::string_view alphabet, const PasswordGenerator::RandomBytes& random) {
  return alphabet[PasswordGenerator::uniformBelow(static_cast<std::uint32_t>(alphabet.size()), random)];
}

}  // namespace

std::uint32_t PasswordGenerator::uniformBelow(std::uint32_t bound, const RandomBytes& random) {
  if (bound == 0) throw std::invalid_argument("uniformBelow needs a positive bound");
  // 2^32 mod bound, computed without overflow: the number of values at the
  // top that would make the lower residues more likely.
  const std::uint32_t excess = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % bound);
  // For bound 5 the excess is 1, so only 4294967295 is redrawn and the 4294967295 accepted values
  // divide evenly among five residues.
  const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max() - excess;  // accept value <= limit
  for (;;) {
    std::array<std::uint8_t, 4> bytes{};
    random(bytes);
    // Assembled by shifts, lowest byte first, so given bytes yield the same value whatever the
    // machine's byte order.
    const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    if (value <= limit) return value % bound;
  }
}

std::string PasswordGenerator::generate() { return generate(&secureRandomFill); }

std::string PasswordGenerator::generate(const RandomBytes& random) {
  const std::size_t length = kMinimumLength + uniformBelow(kExtraLengths, random);

  std::string password;
  password.reserve(length);
  for (const std::string_view kind : {kLower, kUpper, kDigits, kSymbols}) password.push_back(pick(kind, random));

  std::string alphabet;
  for (const std::string_view kind : {kLower, kUpper, kDigits, kSymbols}) alphabet += kind;
  while (password.size() < length) password.push_back(pick(alphabet, random));

  // Fisher–Yates, so the guaranteed characters do not sit in front.
  for (std::size_t i = password.size() - 1; i > 0; --i) {
    // The range includes i itself, so a character may stay where it is; excluding it would make
    // some orders impossible.
    const std::size_t j = uniformBelow(static_cast<std::uint32_t>(i + 1), random);
    std::swap(password[i], password[j]);
  }
  return password;
}

}  // namespace klemvora
