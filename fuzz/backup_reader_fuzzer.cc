// Every step that reads a backup file the user chose, on hostile bytes: the
// header, the password envelope, the gzip stream and the preview of the
// database inside. Each step is also fed the input directly, so the fuzzer
// reaches the deeper ones without having to forge a gzip checksum or an
// AES-GCM tag first.
//
// The steps may refuse an input only with the application's own errors
// (AppError and its kinds), which the dialogs turn into messages. Anything
// else (another exception, a crash, a sanitizer report) is a fault.

#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "features/organizations/data/services/backup_format.h"
#include "features/organizations/data/services/database_backup_service.h"
#include "platform/crypto/crypto_error.h"
#include "platform/gzip/gzip.h"

namespace {

using namespace klemvora;

// The password the seeds of protected files were made with.
constexpr const char* kPassword = "пароль";
// Far below the application's cap: the fuzzer's memory limit is 2 GiB.
constexpr std::size_t kMaxInflated = std::size_t{64} << 20;

// SHA-256 of password and salt in place of Argon2id, which would take 64 MiB
// and a quarter of a second an input. Refuses short salts as libargon2 does.
backup_format::Key cheapKey(std::string_view password, std::span<const std::uint8_t> salt) {
  if (salt.size() < 8) throw CryptoError("соль короче 8 байт");
  std::string input(password);
  input.append(salt.begin(), salt.end());
  backup_format::Key key{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), key.data());
  return key;
}

template <class F>
void refusedOrDone(F&& step) {
  try {
    step();
  } catch (const AppError&) {
  }
}

void preview(std::vector<std::uint8_t> plain) {
  const BackupPreviewResult result =
      DatabaseBackupService::previewBytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(plain)));
  if (result.name.empty() && result.userVersion < 0) __builtin_trap();  // previewBytes refuses these
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  refusedOrDone([&] { (void)backup_format::isEncrypted(input); });
  // The whole reader, as the restore dialog runs it.
  refusedOrDone([&] {
    std::vector<std::uint8_t> plain = backup_format::decodeFile(input, std::string(kPassword), cheapKey);
    if (plain.size() > backup_format::kMaxDatabaseBytes) __builtin_trap();
    preview(std::move(plain));
  });
  // Each layer on its own.
  refusedOrDone([&] { (void)backup_format::decryptEnvelope(input, kPassword, cheapKey); });
  refusedOrDone([&] {
    if (gzipDecompress(input, kMaxInflated).size() > kMaxInflated) __builtin_trap();
  });
  if (backup_format::looksLikeSqlite(input)) {
    refusedOrDone([&] { preview({input.begin(), input.end()}); });
  }
  return 0;
}
