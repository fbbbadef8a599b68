#pragma once

// The ".kvbk" backup file:
//
//   "CRMK" | mode (1 byte) | payload
//
// mode 0: the payload is a gzip stream of the plain SQLite file;
// mode 1: the payload is a password envelope around that gzip stream:
//
//   salt length n (1 byte) | salt (n) | nonce (12) | tag (16) | ciphertext
//
// The key is Argon2id (v0x13, 1 lane, 64 MiB, 3 passes, 32 bytes) of the
// password's UTF-8 bytes and the salt; the cipher is AES-256-GCM without
// associated data. There are no multi-byte integers in the format.
//
// Everything here works on bytes in memory and is safe on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace klemvora {

// A backup that cannot be read: the message is one of the texts below or a
// short Russian description for the log.
class BackupFormatError : public AppError {
 public:
  using AppError::AppError;
};

namespace backup_format {

inline constexpr std::array<std::uint8_t, 4> kMagic = {'C', 'R', 'M', 'K'};
inline constexpr std::size_t kHeaderSize = 5;
inline constexpr std::uint8_t kModePlain = 0;
inline constexpr std::uint8_t kModePassword = 1;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr int kGzipLevel = 6;

// The largest plain database a backup may hold, and so the most a backup is
// ever inflated to. Generous (no organization comes near it) but finite, so
// a small hostile file cannot exhaust the memory.
inline constexpr std::size_t kMaxDatabaseBytes = std::size_t{2} << 30;
// A backup file is never larger than its content could make it.
inline constexpr std::size_t kMaxFileBytes = kMaxDatabaseBytes + (std::size_t{64} << 20);

inline constexpr const char* kTooShortMessage = "Неверный формат файла бэкапа";
inline constexpr const char* kNotABackupMessage = "Файл не является резервной копией приложения";
inline constexpr const char* kUnknownModeMessage = "Неизвестный режим шифрования бэкапа";
inline constexpr const char* kPasswordRequiredMessage = "Для этого бэкапа требуется пароль";
inline constexpr const char* kUnknownFormatMessage = "Неизвестный формат бэкапа";
inline constexpr const char* kWrongPasswordMessage = "Неверный пароль или поврежденный файл";

using Key = std::array<std::uint8_t, 32>;
// Password and salt to key. Argon2id with the parameters above, unless a
// test or the fuzzer gives a cheaper one.
using KeyDerivation = std::function<Key(std::string_view password, std::span<const std::uint8_t> salt)>;
[[nodiscard]] Key deriveKey(std::string_view password, std::span<const std::uint8_t> salt);

// Whether `header` (at least the first 5 bytes of a file) is a backup with a
// password. Throws BackupFormatError with kTooShortMessage, kNotABackupMessage
// or kUnknownModeMessage.
[[nodiscard]] bool isEncrypted(std::span<const std::uint8_t> header);

// The envelope of `compressed` under `password`: fresh salt and nonce from
// the secure random source.
[[nodiscard]] std::vector<std::uint8_t> encryptEnvelope(std::span<const std::uint8_t> compressed,
                                                        std::string_view password,
                                                        const KeyDerivation& derive = deriveKey);
// The same with a given salt and nonce (the salt may be 0 to 255 bytes long).
[[nodiscard]] std::vector<std::uint8_t> encryptEnvelope(std::span<const std::uint8_t> compressed,
                                                        std::string_view password,
                                                        std::span<const std::uint8_t> salt,
                                                        std::span<const std::uint8_t, kNonceSize> nonce,
                                                        const KeyDerivation& derive = deriveKey);

// The compressed bytes inside an envelope. Every length is checked before it
// is used; a short envelope, a key the library refuses, a wrong password and
// a changed byte all throw BackupFormatError(kWrongPasswordMessage).
[[nodiscard]] std::vector<std::uint8_t> decryptEnvelope(std::span<const std::uint8_t> payload,
                                                        std::string_view password,
                                                        const KeyDerivation& derive = deriveKey);

// The whole file for a plain database: gzip, then the envelope when the
// password is present and not empty.
[[nodiscard]] std::vector<std::uint8_t> encodeFile(std::span<const std::uint8_t> plainDatabase,
                                                   const std::optional<std::string>& password);

// The plain database inside a whole file. The password is not used for a
// file without one. Throws BackupFormatError for a bad header
// (kTooShortMessage, kNotABackupMessage), a mode above 1
// (kUnknownFormatMessage), a missing password (kPasswordRequiredMessage), a
// failed envelope (kWrongPasswordMessage), and GzipError for a broken stream
// or content above kMaxDatabaseBytes.
[[nodiscard]] std::vector<std::uint8_t> decodeFile(std::span<const std::uint8_t> file,
                                                   const std::optional<std::string>& password,
                                                   const KeyDerivation& derive = deriveKey);

// Whether `bytes` begins like an SQLite database file.
[[nodiscard]] bool looksLikeSqlite(std::span<const std::uint8_t> bytes);

}  // namespace backup_format
}  // namespace klemvora
