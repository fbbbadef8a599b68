#pragma once

// Where database keys come from. The system key lives in the desktop's secret
// store; a new one is made only for a new installation, because every tenant
// key sits inside the file the system key opens: replacing the system key of
// an existing file would lock every organization away for good.

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/method_channels.h"
#include "platform/secure_key_store.h"
#include "system_key_entry.h"

namespace klemvora {

class EncryptionKeyManager {
 public:
  // The secret store entry of the system key (the launcher reads it ahead).
  static constexpr const char* kSystemKeyEntry = KV_SYSTEM_KEY_ENTRY;
  // The installation-wide setting systemKeyFallback: a file holding the key to
  // use when the secret store cannot give one. Written by whoever installs the
  // application; there is no built-in value.
  static constexpr const char* kDefaultFallbackFile = "/etc/klemvora/system-key-fallback";
  // The system database file, looked at to tell a new installation from an
  // existing one.
  static constexpr const char* kSystemDatabaseFile = "system_db.sqlite";

  // The length of the keys made here (generateTenantKey); a fallback key
  // shorter than that is refused with an InvalidDataError.
  static constexpr std::size_t kMinimumFallbackKeyLength = 44;

  // Exactly one of the two is set.
  using SystemKeyReply = std::function<void(std::optional<std::string> key, std::exception_ptr error)>;

  // `databaseFolder` holds "systemDb.sqlite". The manager must outlive the
  // replies of its calls.
  EncryptionKeyManager(MethodChannels& channels, std::filesystem::path databaseFolder,
                       std::filesystem::path fallbackFile = kDefaultFallbackFile);
  EncryptionKeyManager(const EncryptionKeyManager&) = delete;
  EncryptionKeyManager& operator=(const EncryptionKeyManager&) = delete;

  // Answers on the main loop:
  //  - the stored key, when the store holds a non-blank one;
  //  - no usable entry and no system database yet: a new key, written to the
  //    store first;
  //  - no usable entry but the system database exists: the fallback key when
  //    one is set (nothing written), else a StateError;
  //  - the store fails: the fallback key when set (nothing written), else the
  //    store's error as SecureStoreError.
  // A fallback key shorter than kMinimumFallbackKeyLength is never used: the
  // reply is an InvalidDataError that says so.
  void getOrCreateSystemKey(SystemKeyReply reply);

  // A new key: 32 secure random bytes in padded base64url, 44 characters.
  [[nodiscard]] static std::string generateTenantKey();

 private:
  // The fallback key, read from its file once; none when the file is missing,
  // unreadable or blank.
  const std::optional<std::string>& systemKeyFallback();
  void useFallbackOr(std::exception_ptr error, const SystemKeyReply& reply);

  SecureKeyStore store_;
  std::filesystem::path databaseFolder_;
  std::filesystem::path fallbackFile_;
  std::optional<std::optional<std::string>> fallback_;
};

// The Russian message of start-up when an existing system database has no key.
inline constexpr const char* kSystemKeyMissingMessage =
    "Ключ системной базы данных не найден в защищённом хранилище, а файл system_db.sqlite уже существует. "
    "Новый ключ не создан, чтобы не потерять доступ к данным организаций. Верните запись в хранилище ключей "
    "или задайте резервный ключ systemKeyFallback.";

}  // namespace klemvora
