/*
 * Converts 128-bit integers to and from decimal text, narrows them to 64 bits or throws, and
 * measures text in UTF-16 units. Both text conversions work on an unsigned magnitude, because the
 * lowest negative value has no positive counterpart in the signed type.
 */
#include "database/values.h"

#include "platform/errors.h"

namespace klemvora {

DateTime currentDateTime() { return toDateTime(std::chrono::system_clock::now()); }

std::optional<BigInt> BigInt::parse(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Empty text or a lone sign is no number.
  if (i == text.size()) return std::nullopt;
  unsigned __int128 magnitude = 0;
  constexpr unsigned __int128 kLimit = (static_cast<unsigned __int128>(1) << 127);
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying, so magnitude never passes 2^127. That limit ends in 728: after
    // the digits up to 72, a final 8 is accepted and a 9 refused.
    if (magnitude > (kLimit - static_cast<unsigned>(c - '0')) / 10) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  }
  if (!negative && magnitude == kLimit) return std::nullopt;
  // Subtracting 1 first keeps -2^127 in range; for "-0" the wrapped magnitude becomes -1 and the
  // result is 0.
  const __int128 value = negative ? -static_cast<__int128>(magnitude - 1) - 1 : static_cast<__int128>(magnitude);
  return fromWide(value);
}

std::int64_t BigInt::toInt64() const {
  if (!fitsInt64()) {
    throw InvalidDataError("Число " + toString() + " выходит за пределы 64-битного целого со знаком");
  }
  return static_cast<std::int64_t>(value_);
}

void BigInt::overflow() { throw InvalidDataError("Результат вычисления выходит за пределы 128-битного целого"); }

std::string BigInt::toString() const {
  if (value_ == 0) return "0";
  // Adding 1 before negating avoids overflow at the lowest value.
  unsigned __int128 magnitude =
      value_ < 0 ? static_cast<unsigned __int128>(-(value_ + 1)) + 1 : static_cast<unsigned __int128>(value_);
  std::string digits;
  while (magnitude != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  return value_ < 0 ? "-" + digits : digits;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // a four-byte sequence is a surrogate pair
  }
  return units;
}

}  // namespace klemvora
