// The crypto and gzip stand-ins against vectors made outside our code: RFC
// 9106's Argon2id vector, and values computed with Python's `cryptography`
// (Argon2id, AES-GCM) and `zlib` modules. A wrong parameter, a swapped
// argument or a library used the wrong way shows here as a changed byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/aes_gcm.h"
#include "platform/crypto/argon2id.h"
#include "platform/gzip/gzip.h"

namespace klemvora {
namespace {

std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Argon2id, MatchesTheVectorOfRfc9106) {
  const std::vector<std::uint8_t> password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  const auto tag = argon2id({.password = password, .salt = salt, .secret = secret, .associatedData = ad},
                            {.iterations = 3, .memoryKiB = 32, .parallelism = 4}, 32);
  EXPECT_EQ(toHex(tag), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(Argon2id, TheBackupKeyOfAUtf8PasswordMatchesAnIndependentImplementation) {
  std::vector<std::uint8_t> salt(16);
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(toHex(deriveArgon2idKey("пароль-1", salt)),
            "3ed90f5db5cf738958f1500ae54bfcb5de07c6bc88fca26eead2344f07640a59");
}

TEST(AesGcm, SealsAndOpensAndRefusesAnyChange) {
  const std::vector<std::uint8_t> key(32, 7), nonce(12, 9);
  const auto plain = bytesOf("содержимое");
  const AesGcmSealed sealed = aes256GcmEncrypt(std::span<const std::uint8_t, 32>(key.data(), 32),
                                               std::span<const std::uint8_t, 12>(nonce.data(), 12), plain);
  ASSERT_EQ(sealed.ciphertext.size(), plain.size());
  const auto open = [&](std::vector<std::uint8_t> k, std::vector<std::uint8_t> ct, std::array<std::uint8_t, 16> tag) {
    return aes256GcmDecrypt(std::span<const std::uint8_t, 32>(k.data(), 32),
                            std::span<const std::uint8_t, 12>(nonce.data(), 12), ct, tag);
  };
  EXPECT_EQ(open(key, sealed.ciphertext, sealed.tag), plain);
  auto otherKey = key;
  otherKey[31] ^= 1;
  EXPECT_EQ(open(otherKey, sealed.ciphertext, sealed.tag), std::nullopt);
  auto changed = sealed.ciphertext;
  changed[0] ^= 0x80;
  EXPECT_EQ(open(key, changed, sealed.tag), std::nullopt);
  auto tag = sealed.tag;
  tag[15] ^= 1;
  EXPECT_EQ(open(key, sealed.ciphertext, tag), std::nullopt);
}

// Python: zlib.compressobj(6, zlib.DEFLATED, 31, 8) of "Клемвора " * 50.
constexpr std::string_view kGzipGolden =
    "1f8b0800000000000003bb30ebc2ee0b5b2fecb9b0e9c2be8b0d1736285c181518151815205f000099e83b8852030000";

std::vector<std::uint8_t> goldenContent() {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "Клемвора ";
  return bytesOf(text);
}

TEST(Gzip, Level6StreamIsByteForByteZlibsAndReadsBack) {
  EXPECT_EQ(toHex(gzipCompress(goldenContent(), 6)), kGzipGolden);
  EXPECT_EQ(gzipDecompress(fromHex(kGzipGolden), 1 << 20), goldenContent());
  // Several members in a row read as one content.
  auto twice = fromHex(kGzipGolden);
  const auto again = fromHex(kGzipGolden);
  twice.insert(twice.end(), again.begin(), again.end());
  auto doubled = goldenContent();
  doubled.insert(doubled.end(), doubled.begin(), doubled.end());
  EXPECT_EQ(gzipDecompress(twice, 1 << 20), doubled);
}

TEST(Gzip, BrokenTruncatedOrTrailingStreamsAreRefused) {
  const auto good = fromHex(kGzipGolden);
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_THROW((void)gzipDecompress(std::span(good).first(length), 1 << 20), GzipError) << "cut at " << length;
  }
  auto trailing = good;
  trailing.push_back(0x00);
  EXPECT_THROW((void)gzipDecompress(trailing, 1 << 20), GzipError);
  auto flipped = good;
  flipped[20] ^= 0x10;
  EXPECT_THROW((void)gzipDecompress(flipped, 1 << 20), GzipError);
  // The trailer's stated size sizes the buffer, but a false one is still
  // refused: too small, too large, or beyond anything deflate can produce.
  for (const std::uint32_t stated : {1u, static_cast<std::uint32_t>(goldenContent().size() + 1), 0xFFFFFFFFu}) {
    auto lying = good;
    for (int i = 0; i < 4; ++i) lying[lying.size() - 4 + i] = static_cast<std::uint8_t>(stated >> (8 * i));
    EXPECT_THROW((void)gzipDecompress(lying, 1 << 20), GzipError) << "stated size " << stated;
  }
}

// A small stream that inflates enormously stops at the cap, without ever
// making a buffer larger than it.
TEST(Gzip, ContentAboveTheCapIsRefusedWhileInflating) {
  const std::vector<std::uint8_t> zeros(64 << 20, 0);
  const auto bomb = gzipCompress(zeros, 9);
  ASSERT_LT(bomb.size(), 100'000u);
  EXPECT_THROW((void)gzipDecompress(bomb, 1 << 20), GzipError);
  EXPECT_EQ(gzipDecompress(bomb, zeros.size()).size(), zeros.size()) << "exactly at the cap is allowed";
  EXPECT_THROW((void)gzipDecompress(bomb, zeros.size() - 1), GzipError);
}

}  // namespace
}  // namespace klemvora
