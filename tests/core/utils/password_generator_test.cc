#include "core/utils/password_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "platform/crypto_random.h"

namespace klemvora {
namespace {

enum Kind { kLowerKind, kUpperKind, kDigitKind, kSymbolKind, kOther };

Kind kindOf(char c) {
  if (PasswordGenerator::kLower.find(c) != std::string_view::npos) return kLowerKind;
  if (PasswordGenerator::kUpper.find(c) != std::string_view::npos) return kUpperKind;
  if (PasswordGenerator::kDigits.find(c) != std::string_view::npos) return kDigitKind;
  if (PasswordGenerator::kSymbols.find(c) != std::string_view::npos) return kSymbolKind;
  return kOther;
}

// Over many draws from the real source: every password keeps the rules, every
// length from 16 to 20 occurs, and the guaranteed characters are shuffled
// rather than left in front.
TEST(PasswordGenerator, EveryDrawKeepsTheRules) {
  constexpr int kDraws = 5000;
  std::array<int, 21> lengths{};
  std::array<std::array<int, 4>, 4> kindAtFront{};  // [position][kind]
  std::set<std::string> seen;
  for (int i = 0; i < kDraws; ++i) {
    const std::string password = PasswordGenerator::generate();
    ASSERT_GE(password.size(), 16u) << password;
    ASSERT_LE(password.size(), 20u) << password;
    ++lengths[password.size()];
    std::array<bool, 5> has{};
    for (char c : password) has[kindOf(c)] = true;
    ASSERT_TRUE(has[kLowerKind] && has[kUpperKind] && has[kDigitKind] && has[kSymbolKind]) << password;
    ASSERT_FALSE(has[kOther]) << password;
    for (std::size_t position = 0; position < 4; ++position) ++kindAtFront[position][kindOf(password[position])];
    seen.insert(password);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kDraws)) << "passwords repeat";
  for (std::size_t length = 16; length <= 20; ++length) {
    SCOPED_TRACE(length);
    // One fifth each: 1000 expected, a spread of about 28.
    EXPECT_GT(lengths[length], 850);
    EXPECT_LT(lengths[length], 1150);
  }
  for (std::size_t position = 0; position < 4; ++position) {
    for (std::size_t kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "position " << position << ", kind " << kind);
      EXPECT_GT(kindAtFront[position][kind], 0);
      // Unshuffled, the first four characters would be one kind each, always.
      EXPECT_LT(kindAtFront[position][kind], kDraws / 2);
    }
  }
}

// A byte source that plays back a script of 32-bit values, little-endian.
class ScriptedBytes {
 public:
  explicit ScriptedBytes(std::initializer_list<std::uint32_t> values) : values_(values) {}
  void operator()(std::span<std::uint8_t> out) {
    ASSERT_EQ(out.size(), 4u);
    ASSERT_FALSE(values_.empty()) << "drew more than the script holds";
    const std::uint32_t value = values_.front();
    values_.pop_front();
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  [[nodiscard]] std::size_t left() const { return values_.size(); }

 private:
  std::deque<std::uint32_t> values_;
};

// The top stretch of 32-bit values that does not fill a whole round of
// `bound` is drawn again instead of folded onto the low values.
TEST(PasswordGeneratorUniformBelow, RedrawsTheBiasedTopStretch) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  for (const std::uint32_t bound : {5u, 21u, 83u, 1000u}) {
    SCOPED_TRACE(bound);
    const auto excess = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % bound);
    ASSERT_GT(excess, 0u);
    const std::uint32_t lastFair = kMax - excess;

    auto script = std::make_shared<ScriptedBytes>(std::initializer_list<std::uint32_t>{kMax, lastFair + 1, 7});
    const PasswordGenerator::RandomBytes source = [script](std::span<std::uint8_t> out) { (*script)(out); };
    EXPECT_EQ(PasswordGenerator::uniformBelow(bound, source), 7u % bound);
    EXPECT_EQ(script->left(), 0u);

    auto fair = std::make_shared<ScriptedBytes>(std::initializer_list<std::uint32_t>{lastFair});
    const PasswordGenerator::RandomBytes fairSource = [fair](std::span<std::uint8_t> out) { (*fair)(out); };
    EXPECT_EQ(PasswordGenerator::uniformBelow(bound, fairSource), bound - 1);
  }
  // A power of two divides 2^32: nothing is redrawn.
  auto all = std::make_shared<ScriptedBytes>(std::initializer_list<std::uint32_t>{kMax});
  EXPECT_EQ(PasswordGenerator::uniformBelow(4, [all](std::span<std::uint8_t> out) { (*all)(out); }), 3u);
}

// Given fair bytes, each of 83 outcomes comes up equally often: a chi-square
// with 82 degrees of freedom stays below 160, far out in the 1e-6 tail. A
// mapping that reduced a single byte modulo 83 would score about 670.
TEST(PasswordGeneratorUniformBelow, IsUniformOverTheAlphabet) {
  constexpr int kBound = 83;
  constexpr int kPerValue = 1000;
  const PasswordGenerator::RandomBytes fair = [](std::span<std::uint8_t> out) { secureRandomFill(out); };
  std::array<int, kBound> counts{};
  for (int i = 0; i < kBound * kPerValue; ++i) ++counts[PasswordGenerator::uniformBelow(kBound, fair)];
  double chiSquare = 0;
  for (const int count : counts) {
    const double deviation = count - kPerValue;
    chiSquare += deviation * deviation / kPerValue;
  }
  EXPECT_LT(chiSquare, 160.0);
}

}  // namespace
}  // namespace klemvora
