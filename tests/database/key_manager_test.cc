// Where the system key comes from, and when a new one may be made: only for a
// new installation, never over an existing system database.

#include "core/di/encryption_key_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/di/org_crypto_service.h"
#include "database/test_support.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using testing::FakeKeyStoreChannels;
using testing::TempDir;

// As long as the keys the application makes itself: a shorter one is refused.
constexpr const char* kFallback = "quiet_river_under_old_bridge_keeps_its_secrets";

struct Outcome {
  std::optional<std::string> key;
  std::exception_ptr error;
  bool done = false;
};

class KeyManagerTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path folder = std::filesystem::path(dir.path()) / "data";
  std::filesystem::path fallbackFile = std::filesystem::path(dir.path()) / "etc" / "system-key-fallback";
  FakeKeyStoreChannels channels;

  void setFallback(const std::string& text) {
    std::filesystem::create_directories(fallbackFile.parent_path());
    std::ofstream(fallbackFile) << text;
  }
  void makeSystemDatabaseFile() {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "system_db.sqlite") << "encrypted bytes";
  }
  Outcome start() {
    EncryptionKeyManager manager(channels, folder, fallbackFile);
    Outcome out;
    manager.getOrCreateSystemKey([&](std::optional<std::string> key, std::exception_ptr error) {
      out.key = std::move(key);
      out.error = std::move(error);
      out.done = true;
    });
    EXPECT_TRUE(testing::runMainLoopUntil([&] { return out.done; }));
    return out;
  }
};

bool isPaddedBase64UrlKey(const std::string& key) {
  if (key.size() != 44 || key.back() != '=') return false;
  return std::all_of(key.begin(), key.end() - 1, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

// First start with an empty store stores one new key; the next start reads it
// back and writes nothing.
TEST_F(KeyManagerTest, FirstStartStoresOneKeySecondStartWritesNothing) {
  const Outcome first = start();
  ASSERT_TRUE(first.key) << "no key";
  EXPECT_TRUE(isPaddedBase64UrlKey(*first.key)) << *first.key;
  EXPECT_EQ(channels.writes, 1);
  EXPECT_EQ(channels.entries.at(EncryptionKeyManager::kSystemKeyEntry), *first.key);

  makeSystemDatabaseFile();
  const Outcome second = start();
  EXPECT_EQ(second.key, first.key);
  EXPECT_EQ(channels.writes, 1);
}

// When the store cannot be read or written, the installation's fallback key
// is used and nothing is written; without one the store's error comes back.
TEST_F(KeyManagerTest, StoreFailureUsesFallbackOrFails) {
  struct Case {
    const char* name;
    bool readFails;
    bool writeFails;
    bool withFallback;
  } cases[] = {
      {"read fails, fallback", true, false, true},
      {"read fails, no fallback", true, false, false},
      {"write fails, fallback", false, true, true},
      {"write fails, no fallback", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    channels = FakeKeyStoreChannels();
    std::filesystem::remove(fallbackFile);
    if (c.readFails) channels.readError = ChannelError{"unavailable", "no secret service"};
    if (c.writeFails) channels.writeError = ChannelError{"locked", "keyring locked"};
    if (c.withFallback) setFallback(std::string(kFallback) + "\n");

    const Outcome out = start();
    if (c.withFallback) {
      EXPECT_EQ(out.key, kFallback);
      EXPECT_FALSE(out.error);
    } else {
      EXPECT_FALSE(out.key);
      try {
        std::rethrow_exception(out.error);
      } catch (const SecureStoreError& e) {
        EXPECT_EQ(e.code(), c.readFails ? "unavailable" : "locked");
      } catch (...) {
        ADD_FAILURE() << "not the store's error";
      }
    }
    EXPECT_TRUE(channels.entries.empty());
  }
}

// An existing system database whose key is not in the store: a new key would
// lock it away, so none is made. The fallback serves when set; otherwise
// start-up fails clearly. An empty entry counts as no entry.
TEST_F(KeyManagerTest, ExistingDatabaseWithoutStoredKeyNeverGetsANewKey) {
  struct Case {
    const char* name;
    std::optional<std::string> entry;
    bool withFallback;
  } cases[] = {
      {"no entry, fallback", std::nullopt, true},
      {"no entry, no fallback", std::nullopt, false},
      {"empty entry, fallback", "", true},
      {"blank entry, no fallback", "  ", false},
  };
  makeSystemDatabaseFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    channels = FakeKeyStoreChannels();
    std::filesystem::remove(fallbackFile);
    if (c.entry) channels.entries[EncryptionKeyManager::kSystemKeyEntry] = *c.entry;
    if (c.withFallback) setFallback(kFallback);

    const Outcome out = start();
    EXPECT_EQ(channels.writes, 0);
    if (c.withFallback) {
      EXPECT_EQ(out.key, kFallback);
    } else {
      EXPECT_FALSE(out.key);
      try {
        std::rethrow_exception(out.error);
      } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), kSystemKeyMissingMessage);
      } catch (...) {
        ADD_FAILURE() << "not the missing-key error";
      }
    }
  }
}

// An empty store entry on a new installation is replaced by a real key.
TEST_F(KeyManagerTest, EmptyEntryOnNewInstallationIsReplaced) {
  channels.entries[EncryptionKeyManager::kSystemKeyEntry] = "";
  const Outcome out = start();
  ASSERT_TRUE(out.key);
  EXPECT_TRUE(isPaddedBase64UrlKey(*out.key));
  EXPECT_EQ(channels.entries.at(EncryptionKeyManager::kSystemKeyEntry), *out.key);
}

// A blank fallback file is no fallback: an empty key would mean no encryption.
TEST_F(KeyManagerTest, BlankFallbackFileIsNotAKey) {
  channels.readError = ChannelError{"unavailable", "no secret service"};
  setFallback(" \n");
  const Outcome out = start();
  EXPECT_FALSE(out.key);
  EXPECT_TRUE(out.error);
}

// A fallback key shorter than the application's own keys would key the file
// that holds every organization's key: refused with a message that says why,
// whether the store failed or has no entry for an existing file.
TEST_F(KeyManagerTest, ShortFallbackKeyIsRefused) {
  setFallback("1234567\n");
  channels.readError = ChannelError{"unavailable", "no secret service"};
  Outcome out = start();
  EXPECT_FALSE(out.key);
  ASSERT_TRUE(out.error);
  EXPECT_THROW(std::rethrow_exception(out.error), InvalidDataError);
  try {
    std::rethrow_exception(out.error);
  } catch (const InvalidDataError& e) {
    EXPECT_NE(std::string(e.what()).find("короче 44 знаков"), std::string::npos) << e.what();
  }

  channels.readError.reset();
  makeSystemDatabaseFile();
  setFallback(std::string(43, 'k'));
  out = start();
  EXPECT_FALSE(out.key);
  EXPECT_THROW(std::rethrow_exception(out.error), InvalidDataError);
  EXPECT_EQ(channels.writes, 0);

  setFallback(std::string(44, 'k'));
  out = start();
  EXPECT_EQ(out.key, std::string(44, 'k'));
}

TEST(TenantKeys, AreFreshPaddedBase64UrlOf32Bytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string key = EncryptionKeyManager::generateTenantKey();
    EXPECT_TRUE(isPaddedBase64UrlKey(key)) << key;
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 50u);

  const OrgCryptoService service;
  const auto a = service.generateOrgSeed();
  const auto b = service.generateOrgSeed();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace klemvora
