/*
 * Builds time-ordered ids and checks their written form. Each call draws random bytes first, then
 * under a lock either takes them as the new random part or, when the clock has not advanced, adds
 * a random step to the previous one. The last time and random parts are shared between calls, and
 * so the lock covers reading the clock through storing them.
 */
#include "platform/uuid.h"

#include <memory>
#include <string_view>

#include "platform/crypto_random.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

constexpr std::uint64_t kRandBMask = (std::uint64_t{1} << 62) - 1;
constexpr std::uint16_t kRandAMask = 0x0FFF;
// The timestamp field holds 48 bits.
constexpr std::int64_t kMaxMillis = (std::int64_t{1} << 48) - 1;

std::int64_t systemMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void secureRandom(std::uint8_t* bytes, std::size_t count) { secureRandomFill({bytes, count}); }

}  // namespace

UuidV7Generator::UuidV7Generator() : UuidV7Generator(systemMillis, secureRandom) {}

UuidV7Generator::UuidV7Generator(Clock clock, RandomSource random)
    : clock_(std::move(clock)), random_(std::move(random)) {}

std::string UuidV7Generator::generate() {
  std::array<std::uint8_t, 10> drawn{};
  // Ten bytes cover both parts, two for randA and eight for randB. Drawing before the lock keeps
  // the random source out of the critical section.
  random_(drawn.data(), drawn.size());

  std::lock_guard lock(mutex_);
  std::int64_t millis = clock_();
  // Since lastMillis_ starts at -1, a clamped time is above it on the first call, which therefore
  // takes the random branch.
  if (millis < 0) millis = 0;
  if (millis > kMaxMillis) millis = kMaxMillis;

  std::uint16_t randA = 0;
  std::uint64_t randB = 0;
  if (millis > lastMillis_) {
    randA = static_cast<std::uint16_t>(((drawn[0] << 8) | drawn[1]) & kRandAMask);
    for (std::size_t i = 2; i < 10; ++i) randB = (randB << 8) | drawn[i];
    randB &= kRandBMask;
  } else {
    // The same millisecond, or the clock stepped back: keep the order by
    // counting up from the previous id. A random step of up to 2^32 keeps
    // the next id hard to guess from the previous one.
    millis = lastMillis_;
    std::uint64_t step = 0;
    for (std::size_t i = 0; i < 4; ++i) step = (step << 8) | drawn[i];
    // The step is now 1 to 2^32, never 0, so the id cannot repeat the previous one.
    step += 1;
    randA = lastRandA_;
    randB = lastRandB_ + step;
    // 2^62 - 1 plus 2^32 still fits in 64 bits, so the overflow shows up here and is carried into
    // randA.
    if (randB > kRandBMask) {
      randB &= kRandBMask;
      randA = static_cast<std::uint16_t>((randA + 1) & kRandAMask);
      // The whole 74-bit counter ran over: borrow the next millisecond.
      if (randA == 0 && millis < kMaxMillis) ++millis;
    }
  }
  lastMillis_ = millis;
  lastRandA_ = randA;
  lastRandB_ = randB;
  wipe(drawn);

  std::array<std::uint8_t, 16> bytes{};
  const auto ms = static_cast<std::uint64_t>(millis);
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
  // The high half of byte 6 is the version, 7; the low half takes the top four bits of randA.
  bytes[6] = static_cast<std::uint8_t>(0x70 | (randA >> 8));
  bytes[7] = static_cast<std::uint8_t>(randA & 0xFF);
  // The top two bits are the variant, binary 10, which leaves six bits here for randB and 56 for
  // the bytes after it.
  bytes[8] = static_cast<std::uint8_t>(0x80 | ((randB >> 56) & 0x3F));
  for (int i = 9; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(randB >> (8 * (15 - i)));

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

const std::shared_ptr<UuidV7Generator>& runUuidV7Generator() {
  static const auto generator = std::make_shared<UuidV7Generator>();
  return generator;
}

std::string generateUuidV7() { return runUuidV7Generator()->generate(); }

bool isUuidV7(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  // Position 14 is the first digit of byte 6. Position 19 is that of byte 8, where binary 10xx can
  // only read 8, 9, a or b.
  if (text[14] != '7') return false;
  const char variant = text[19];
  return variant == '8' || variant == '9' || variant == 'a' || variant == 'b';
}

}  // namespace klemvora
