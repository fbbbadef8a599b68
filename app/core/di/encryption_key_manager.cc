/*
 * Finds the system key in the secret store, makes a new one for a new installation, or turns to
 * the fallback file. The store answers through callbacks, and each branch of them ends in one call
 * of the reply, with a key or an error. The fallback file is read only when first needed, and the
 * outcome is kept in fallback_.
 */
#include "core/di/encryption_key_manager.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/crypto_random.h"
#include "platform/errors.h"
#include "platform/str_cat.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

// The lambda takes unsigned char because std::isspace() is undefined for negative values, which a
// plain char can hold. Text of blanks alone becomes empty.
std::string trimmed(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  return text;
}

bool isBlank(const std::string& text) { return trimmed(text).empty(); }

}  // namespace

EncryptionKeyManager::EncryptionKeyManager(MethodChannels& channels, std::filesystem::path databaseFolder,
                                           std::filesystem::path fallbackFile)
    : store_(channels), databaseFolder_(std::move(databaseFolder)), fallbackFile_(std::move(fallbackFile)) {}

std::string EncryptionKeyManager::generateTenantKey() {
  std::vector<std::uint8_t> bytes = secureRandomBytes(32);
  const WipeOnExit wipeBytes(bytes);
  // 32 bytes make 11 groups of three, the last one padded, so the text has 11 * 4 = 44 characters.
  return base64UrlEncode(bytes);
}

const std::optional<std::string>& EncryptionKeyManager::systemKeyFallback() {
  // The outer optional tells whether the file was tried, the inner one whether it gave a key. A
  // missing or blank file is thus remembered too, and later edits to it go unseen by this manager.
  if (fallback_) return *fallback_;
  fallback_.emplace();
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (g_file_get_contents(fallbackFile_.c_str(), &contents, &length, &error)) {
    std::string key = trimmed(std::string(contents, length));
    wipeBytes(contents, length);
    g_free(contents);
    if (!key.empty()) fallback_->emplace(std::move(key));
  } else {
    // A missing file just means that no fallback is set; other read errors are logged but end the
    // same way.
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_warning("The system key fallback file %s cannot be read: %s", fallbackFile_.c_str(), error->message);
    }
    g_error_free(error);
  }
  return *fallback_;
}

// `error` reaches the caller only when there is no fallback key; a short one is reported in its
// place.
void EncryptionKeyManager::useFallbackOr(std::exception_ptr error, const SystemKeyReply& reply) {
  if (const auto& fallback = systemKeyFallback()) {
    // A short key is guessed offline in no time; it would key (or open) the
    // file that holds every organization's key.
    if (fallback->size() < kMinimumFallbackKeyLength) {
      return reply(std::nullopt, std::make_exception_ptr(InvalidDataError(strCat(
                                     "Резервный ключ systemKeyFallback в файле ", fallbackFile_.string(), " короче ",
                                     std::to_string(kMinimumFallbackKeyLength),
                                     " знаков, и Клемвора его не использует. Запишите в этот файл ключ не короче "
                                     "ключей, которые Клемвора создаёт сама (44 знака base64url)."))));
    }
    return reply(*fallback, nullptr);
  }
  reply(std::nullopt, std::move(error));
}

void EncryptionKeyManager::getOrCreateSystemKey(SystemKeyReply reply) {
  store_.read(kSystemKeyEntry, [this, reply = std::move(reply)](std::optional<std::string> value,
                                                               std::optional<ChannelError> error) {
    if (error) {
      return useFallbackOr(std::make_exception_ptr(SecureStoreError(error->code, error->message)), reply);
    }
    // An empty entry would key nothing: it counts as no entry.
    if (value && !isBlank(*value)) return reply(std::move(*value), nullptr);

    // For a missing file exists() returns false and leaves ec clear, so ec means that the check
    // itself failed.
    std::error_code ec;
    const bool databaseExists = std::filesystem::exists(databaseFolder_ / kSystemDatabaseFile, ec);
    if (databaseExists || ec) {
      // A new key could never open the existing file (or we cannot tell).
      return useFallbackOr(std::make_exception_ptr(StateError(kSystemKeyMissingMessage)), reply);
    }
    std::string key;
    // The caller has already returned when this callback runs, so a failure must travel through
    // the reply.
    try {
      key = generateTenantKey();
    } catch (...) {
      return reply(std::nullopt, std::current_exception());
    }
    // The key is handed out only after it is stored: a database created with an unsaved key could
    // not be opened on the next run.
    store_.write(kSystemKeyEntry, key,
                 [this, reply, key](std::optional<ChannelError> writeError) {
                   if (writeError) {
                     return useFallbackOr(
                         std::make_exception_ptr(SecureStoreError(writeError->code, writeError->message)), reply);
                   }
                   reply(key, nullptr);
                 });
  });
}

}  // namespace klemvora
