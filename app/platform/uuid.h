#pragma once

// Record ids: UUID version 7 (RFC 9562): 48 bits of Unix time in
// milliseconds, then the version, 74 random bits and the variant, written as
// 36 lower-case characters. Ids made later sort after earlier ones, also
// within one millisecond: there the random part of the previous id is
// counted up instead of drawn again.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace klemvora {

class UuidV7Generator {
 public:
  // Milliseconds since the Unix epoch.
  using Clock = std::function<std::int64_t()>;
  // Fills the buffer with secure random bytes.
  using RandomSource = std::function<void(std::uint8_t* bytes, std::size_t count)>;

  // The system clock and secureRandomFill.
  UuidV7Generator();
  UuidV7Generator(Clock clock, RandomSource random);

  // A new id. Safe to call from any thread.
  [[nodiscard]] std::string generate();

 private:
  Clock clock_;
  RandomSource random_;
  std::mutex mutex_;
  std::int64_t lastMillis_ = -1;
  // randA (12 bits) then randB (62 bits), as one 74-bit number in two parts.
  std::uint16_t lastRandA_ = 0;
  std::uint64_t lastRandB_ = 0;
};

// The generator of the whole run, for code that takes a generator so that
// tests can hand it one of their own.
[[nodiscard]] const std::shared_ptr<UuidV7Generator>& runUuidV7Generator();

// A new id from the generator of the whole run.
[[nodiscard]] std::string generateUuidV7();

// Whether `text` is a lower-case version 7 UUID with the RFC variant.
[[nodiscard]] bool isUuidV7(std::string_view text);

}  // namespace klemvora
