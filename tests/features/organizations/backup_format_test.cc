// The ".kvbk" format on bytes: the header and its messages, the password
// envelope against a vector made with Python's `cryptography`, and every
// truncation and changed byte of a small file failing cleanly.

#include "features/organizations/data/services/backup_format.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

#include "platform/gzip/gzip.h"

namespace klemvora {
namespace {

using namespace backup_format;
using Bytes = std::vector<std::uint8_t>;

Bytes fromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

Bytes content() {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "Клемвора ";
  return {text.begin(), text.end()};
}

// Python: salt = bytes(range(16)), nonce = bytes(range(200, 212)), key =
// Argon2id(salt, 32, iterations=3, lanes=1, memory_cost=65536) of "пароль-1",
// AESGCM(key).encrypt(nonce, gzip level 6 of content(), None).
constexpr std::string_view kEnvelope =
    "10000102030405060708090a0b0c0d0e0fc8c9cacbcccdcecfd0d1d2d31d3ad1b6d72ed772eb02266cefd22fcda5630b3c14fb8ddb5442"
    "d67d46ed9a90456cf8d5847196fcc7c2d9713d71c580c81484fd97bb2ea2c6711c78e52cb73c";
// The same with a 20-byte salt, bytes(range(100, 120)), as a whole file.
constexpr std::string_view kFileWithSalt20 =
    "43524d4b01146465666768696a6b6c6d6e6f7071727374757677c8c9cacbcccdcecfd0d1d2d3929e11be136c98f6d9afb680af65df01"
    "ecd9bfd91d0e6703686ef570e96b5f2b1c33e77d4b15a7b7401cffd7b058c9ef986645d0646bacc09952f44bc21dc291";

// A cheap stand-in for Argon2id, for the tests that derive keys by the hundred.
Key cheapKey(std::string_view password, std::span<const std::uint8_t> salt) {
  std::string input(password);
  input.append(salt.begin(), salt.end());
  Key key{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), key.data());
  return key;
}

TEST(BackupEnvelope, MatchesAnIndependentImplementationBothWays) {
  Bytes salt(16), nonce(12);
  for (int i = 0; i < 16; ++i) salt[i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 12; ++i) nonce[i] = static_cast<std::uint8_t>(200 + i);
  const Bytes compressed = gzipCompress(content(), kGzipLevel);
  EXPECT_EQ(encryptEnvelope(compressed, "пароль-1", salt, std::span<const std::uint8_t, 12>(nonce.data(), 12)),
            fromHex(kEnvelope));
  EXPECT_EQ(decryptEnvelope(fromHex(kEnvelope), "пароль-1"), compressed);
  // A salt of another length than ours is read as its length byte says.
  EXPECT_EQ(decodeFile(fromHex(kFileWithSalt20), "пароль-1"), content());
}

TEST(BackupEnvelope, FreshSaltAndNonceEveryTimeAndTheLayoutOfTheFile) {
  const Bytes db = content();
  const Bytes a = encodeFile(db, "секрет");
  const Bytes b = encodeFile(db, "секрет");
  const std::size_t gzipSize = gzipCompress(db, kGzipLevel).size();
  for (const Bytes* file : {&a, &b}) {
    ASSERT_EQ(file->size(), 5 + 1 + 16 + 12 + 16 + gzipSize) << "the ciphertext is as long as the gzip stream";
    EXPECT_EQ(Bytes(file->begin(), file->begin() + 6), (Bytes{'C', 'R', 'M', 'K', 1, 16}));
  }
  EXPECT_NE(Bytes(a.begin() + 6, a.begin() + 22), Bytes(b.begin() + 6, b.begin() + 22)) << "salt";
  EXPECT_NE(Bytes(a.begin() + 22, a.begin() + 34), Bytes(b.begin() + 22, b.begin() + 34)) << "nonce";
  EXPECT_NE(Bytes(a.begin() + 50, a.end()), Bytes(b.begin() + 50, b.end())) << "ciphertext";
  EXPECT_EQ(decodeFile(a, "секрет"), db);

  const Bytes plain = encodeFile(db, std::nullopt);
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 5), (Bytes{'C', 'R', 'M', 'K', 0}));
  EXPECT_EQ(gzipDecompress(std::span(plain).subspan(5), 1 << 20), db);
  EXPECT_EQ(encodeFile(db, std::string()), plain) << "an empty password means none";
  EXPECT_EQ(decodeFile(plain, "что угодно"), db) << "a file without a password ignores one";
}

struct HeaderCase {
  const char* name;
  Bytes file;
  const char* modeMessage;    // isEncrypted; null when it answers
  const char* decodeMessage;  // decodeFile without a password
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class BackupHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BackupHeaderTest, FailsWithItsMessage) {
  const HeaderCase& c = GetParam();
  const auto messageOf = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const BackupFormatError& e) {
      return e.what();
    }
    return "(no error)";
  };
  if (c.modeMessage != nullptr) {
    EXPECT_EQ(messageOf([&] { (void)isEncrypted(c.file); }), c.modeMessage);
  }
  EXPECT_EQ(messageOf([&] { (void)decodeFile(c.file, std::nullopt); }), c.decodeMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupHeaderTest,
    ::testing::Values(HeaderCase{"Empty", {}, kTooShortMessage, kTooShortMessage},
                      HeaderCase{"MagicAlone", {'C', 'R', 'M', 'K'}, kTooShortMessage, kTooShortMessage},
                      HeaderCase{"WrongMagic", {'C', 'R', 'M', 'X', 0}, kNotABackupMessage, kNotABackupMessage},
                      HeaderCase{"ModeTwo", {'C', 'R', 'M', 'K', 2, 0, 0}, kUnknownModeMessage, kUnknownFormatMessage},
                      HeaderCase{"ModeFF", {'C', 'R', 'M', 'K', 0xFF}, kUnknownModeMessage, kUnknownFormatMessage},
                      HeaderCase{"PasswordNeeded", {'C', 'R', 'M', 'K', 1, 16}, nullptr, kPasswordRequiredMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupEnvelope, AnEmptyOrWrongPasswordIsRefused) {
  const Bytes file = encodeFile(content(), "верный");
  EXPECT_TRUE(isEncrypted(file));
  EXPECT_THROW((void)decodeFile(file, std::string()), BackupFormatError);
  try {
    (void)decodeFile(file, "неверный");
    FAIL() << "decoded with a wrong password";
  } catch (const BackupFormatError& e) {
    EXPECT_STREQ(e.what(), kWrongPasswordMessage);
  }
}

// Every prefix of a protected file, and every single changed bit of it, is
// refused with an error: never a crash, a read past the buffer or content.
TEST(BackupEnvelope, EveryTruncationAndEveryFlippedBitIsRefused) {
  Bytes salt(16, 5), nonce(12, 6);
  const Bytes compressed = gzipCompress(content(), kGzipLevel);
  Bytes file{'C', 'R', 'M', 'K', 1};
  const Bytes envelope =
      encryptEnvelope(compressed, "пароль", salt, std::span<const std::uint8_t, 12>(nonce.data(), 12), cheapKey);
  file.insert(file.end(), envelope.begin(), envelope.end());
  ASSERT_EQ(decodeFile(file, "пароль", cheapKey), content());

  for (std::size_t length = 0; length < file.size(); ++length) {
    EXPECT_ANY_THROW((void)decodeFile(std::span(file).first(length), "пароль", cheapKey)) << "cut at " << length;
  }
  for (std::size_t i = 5; i < file.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes changed = file;
      changed[i] ^= static_cast<std::uint8_t>(1 << bit);
      EXPECT_THROW((void)decodeFile(changed, "пароль", cheapKey), BackupFormatError) << "byte " << i << " bit " << bit;
    }
  }
  // A salt length byte that points past the end is caught before slicing.
  Bytes longSalt = {'C', 'R', 'M', 'K', 1, 255};
  longSalt.resize(200, 0);
  EXPECT_THROW((void)decodeFile(longSalt, "пароль", cheapKey), BackupFormatError);
}

// A salt the Argon2 library refuses (shorter than 8 bytes) reads as a wrong
// password, not as an internal failure.
TEST(BackupEnvelope, ASaltTooShortForArgon2IsAWrongPassword) {
  Bytes file{'C', 'R', 'M', 'K', 1, 4, 1, 2, 3, 4};
  file.resize(file.size() + 12 + 16 + 10, 0);
  try {
    (void)decodeFile(file, "пароль");
    FAIL();
  } catch (const BackupFormatError& e) {
    EXPECT_STREQ(e.what(), kWrongPasswordMessage);
  }
}

}  // namespace
}  // namespace klemvora
