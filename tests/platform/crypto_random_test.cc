// The key text form: padded base64url, checked against RFC 4648's vectors.

#include "platform/crypto_random.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace klemvora
