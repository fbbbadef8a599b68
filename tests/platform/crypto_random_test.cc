// The key text form: padded base64url, checked against RFC 4648's vectors.

#include "platform/crypto_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace klemvora {
namespace {

TEST(Base64Url, EncodesWithUrlAlphabetAndPadding) {
  struct Case {
    std::vector<std::uint8_t> in;
    const char* out;
  } cases[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
      {{0xFB, 0xFF, 0xBF}, "-_-_"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64UrlEncode(c.in), c.out);
  EXPECT_EQ(secureRandomBytes(32).size(), 32u);
}

// Fills exactly the span it is given: the bytes around it stay as they were.
TEST(SecureRandomFill, WritesOnlyTheGivenBytes) {
  std::vector<std::uint8_t> buffer(66, 0xA5);
  secureRandomFill(std::span<std::uint8_t>(buffer).subspan(1, 64));
  EXPECT_EQ(buffer.front(), 0xA5);
  EXPECT_EQ(buffer.back(), 0xA5);
  // 64 random bytes all equal to the fill pattern would be a broken source.
  EXPECT_NE(std::count(buffer.begin() + 1, buffer.end() - 1, 0xA5), 64);
  secureRandomFill({});
}

// Every byte up to the end of the span is drawn, whatever its size: odd sizes,
// and one above the 33,554,431 bytes a single getrandom call returns at most,
// which only a fill that asks again for the rest completes.
TEST(SecureRandomFill, DrawsUpToTheEndOfAnySize) {
  for (const std::size_t size : {std::size_t{17}, std::size_t{255}, std::size_t{4097}, std::size_t{33554431} + 4099}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> buffer(size + 2, 0xA5);
    secureRandomFill(std::span<std::uint8_t>(buffer).subspan(1, size));
    EXPECT_EQ(buffer.front(), 0xA5);
    EXPECT_EQ(buffer.back(), 0xA5);
    // Sixteen equal bytes at the end (left as they were, or a constant) are
    // not what a random source gives: 1 in 2^120.
    const auto tail = buffer.end() - 17;
    EXPECT_NE(std::adjacent_find(tail, buffer.end() - 1, std::not_equal_to<>()), buffer.end() - 1);
  }
}

}  // namespace
}  // namespace klemvora
