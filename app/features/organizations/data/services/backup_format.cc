/*
 * Packs a database into a backup file and unpacks it again. The file is the magic, one mode byte
 * and the payload: plain gzip data, or an envelope of salt length, salt, nonce, tag and the
 * encrypted gzip data. encodeFile() compresses before it encrypts, since encrypted bytes hardly
 * shrink, and decodeFile() goes the opposite way.
 */
#include "features/organizations/data/services/backup_format.h"

#include <algorithm>
#include <cstring>

#include "platform/crypto/aes_gcm.h"
#include "platform/crypto/argon2id.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto_random.h"
#include "platform/gzip/gzip.h"
#include "platform/wipe.h"

namespace klemvora::backup_format {

namespace {


// The size is tested first: the comparison and the callers' reads of byte 4, the mode, rely on it.
void checkHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) throw BackupFormatError(kTooShortMessage);
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) throw BackupFormatError(kNotABackupMessage);
}

}  // namespace

Key deriveKey(std::string_view password, std::span<const std::uint8_t> salt) {
  // Three passes over 64 MiB in one lane. The file does not record these values, so changing them
  // makes existing protected backups unreadable.
  return deriveArgon2idKey(password, salt, Argon2idParams{.iterations = 3, .memoryKiB = 65536, .parallelism = 1});
}

bool isEncrypted(std::span<const std::uint8_t> header) {
  checkHeader(header);
  switch (header[4]) {
    case kModePlain:
      return false;
    case kModePassword:
      return true;
    default:
      throw BackupFormatError(kUnknownModeMessage);
  }
}

std::vector<std::uint8_t> encryptEnvelope(std::span<const std::uint8_t> compressed, std::string_view password,
                                          const KeyDerivation& derive) {
  std::array<std::uint8_t, kSaltSize> salt{};
  std::array<std::uint8_t, kNonceSize> nonce{};
  // Both are drawn anew for each file: GCM must never use a nonce twice with the same key, and a
  // new salt gives a new key even for the same password.
  secureRandomFill(salt);
  secureRandomFill(nonce);
  return encryptEnvelope(compressed, password, salt, nonce, derive);
}

std::vector<std::uint8_t> encryptEnvelope(std::span<const std::uint8_t> compressed, std::string_view password,
                                          std::span<const std::uint8_t> salt,
                                          std::span<const std::uint8_t, kNonceSize> nonce,
                                          const KeyDerivation& derive) {
  // The length is stored in a single byte, where 256 would turn into 0.
  if (salt.size() > 255) throw BackupFormatError("Соль длиннее 255 байт");
  Key key = derive(password, salt);
  // Wipes the key on every way out, including an exception from the encryption.
  const WipeOnExit wipeKey(key);
  AesGcmSealed sealed = aes256GcmEncrypt(key, nonce, compressed);
  std::vector<std::uint8_t> out;
  out.reserve(1 + salt.size() + kNonceSize + kTagSize + sealed.ciphertext.size());
  // decryptEnvelope() cuts the payload in exactly this order, so the two must change together.
  out.push_back(static_cast<std::uint8_t>(salt.size()));
  out.insert(out.end(), salt.begin(), salt.end());
  out.insert(out.end(), nonce.begin(), nonce.end());
  out.insert(out.end(), sealed.tag.begin(), sealed.tag.end());
  out.insert(out.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
  return out;
}

std::vector<std::uint8_t> decryptEnvelope(std::span<const std::uint8_t> payload, std::string_view password,
                                          const KeyDerivation& derive) {
  if (payload.empty()) throw BackupFormatError(kWrongPasswordMessage);
  const std::size_t saltSize = payload[0];
  // Makes the cuts below stay in range; the ciphertext may be empty. With a 16-byte salt the nonce
  // starts at byte 17.
  if (payload.size() < 1 + saltSize + kNonceSize + kTagSize) throw BackupFormatError(kWrongPasswordMessage);
  const auto salt = payload.subspan(1, saltSize);
  const auto nonce = payload.subspan(1 + saltSize).first<kNonceSize>();
  const auto tag = payload.subspan(1 + saltSize + kNonceSize).first<kTagSize>();
  const auto ciphertext = payload.subspan(1 + saltSize + kNonceSize + kTagSize);
  Key key{};
  try {
    key = derive(password, salt);
  } catch (const CryptoError&) {
    // The library refuses salts shorter than 8 bytes: such a file was never
    // written by us and cannot be opened.
    throw BackupFormatError(kWrongPasswordMessage);
  }
  const WipeOnExit wipeKey(key);
  std::optional<std::vector<std::uint8_t>> plain = aes256GcmDecrypt(key, nonce, ciphertext, tag);
  // A wrong password and altered data both fail the tag check and cannot be told apart, hence one
  // message.
  if (!plain) throw BackupFormatError(kWrongPasswordMessage);
  return std::move(*plain);
}

std::vector<std::uint8_t> encodeFile(std::span<const std::uint8_t> plainDatabase,
                                     const std::optional<std::string>& password) {
  std::vector<std::uint8_t> compressed = gzipCompress(plainDatabase, kGzipLevel);
  // An empty password counts as none, and the file is written unencrypted.
  const bool protect = password.has_value() && !password->empty();
  std::vector<std::uint8_t> payload = protect ? encryptEnvelope(compressed, *password) : std::move(compressed);
  std::vector<std::uint8_t> file;
  file.reserve(kHeaderSize + payload.size());
  file.insert(file.end(), kMagic.begin(), kMagic.end());
  file.push_back(protect ? kModePassword : kModePlain);
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

std::vector<std::uint8_t> decodeFile(std::span<const std::uint8_t> file, const std::optional<std::string>& password,
                                     const KeyDerivation& derive) {
  checkHeader(file);
  const std::uint8_t mode = file[4];
  std::span<const std::uint8_t> payload = file.subspan(kHeaderSize);
  // Declared outside the branch because `payload` is a view into it until the decompression is
  // done.
  std::vector<std::uint8_t> decrypted;
  if (mode == kModePassword) {
    if (!password.has_value() || password->empty()) throw BackupFormatError(kPasswordRequiredMessage);
    decrypted = decryptEnvelope(payload, *password, derive);
    payload = decrypted;
  } else if (mode != kModePlain) {
    throw BackupFormatError(kUnknownFormatMessage);
  }
  // The limit bounds the unpacked size, since a small gzip stream can expand enormously.
  return gzipDecompress(payload, kMaxDatabaseBytes);
}

bool looksLikeSqlite(std::span<const std::uint8_t> bytes) {
  static constexpr char kSqliteHeader[] = "SQLite format 3";  // 16 bytes with its NUL
  // An SQLite file starts with a 100-byte header; testing the size first also keeps the comparison
  // in range.
  return bytes.size() >= 100 && std::memcmp(bytes.data(), kSqliteHeader, sizeof kSqliteHeader) == 0;
}

}  // namespace klemvora::backup_format
