#pragma once

// Writes an organization to a ".kvbk" backup file and reads such files back
// (the format is in backup_format.h).
//
// No plain copy of an organization reaches the disk: the backup's copy is
// made by VACUUM INTO an in-memory database, and a backup is read and
// checked in memory too. A backup is untrusted input: it is opened read-only
// in SQLite's defensive mode, without trusting its schema, and inflated only
// up to backup_format::kMaxDatabaseBytes.
//
// The synchronous operations are safe on a worker thread; the asynchronous
// ones start and finish on the main loop and do their heavy steps on a worker.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/organizations/domain/backup_preview_result.h"
#include "platform/background.h"

namespace klemvora {

class FileDialogs;
class TenantDatabase;

inline constexpr const char* kSaveBackupTitle = "Сохранить резервную копию";

class DatabaseBackupService {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Writes a backup of `db`: a plain copy (on a worker), compressed and put
  // in a password envelope when `password` is present and not empty; then
  // asks where to save it under suggestedFileName, and writes it there,
  // replacing the chosen file atomically. `done` gets true when the file was
  // written, false when the user cancelled the save dialog, or the error.
  static void createBackup(std::shared_ptr<TenantDatabase> db, const std::string& organizationName,
                           std::optional<std::string> password, std::shared_ptr<FileDialogs> dialogs,
                           std::function<void(BackgroundResult<bool>)> done);

  // The bytes of a whole backup file of the organization in `file`, keyed
  // with `key`: the steps of createBackup before the save dialog. Throws when
  // the copy is not a plain SQLite file, so a backup that could never be
  // restored is never written.
  [[nodiscard]] static Bytes buildBackupFile(const std::filesystem::path& file, const std::string& key,
                                             const std::optional<std::string>& password);

  // A plain copy of the encrypted database `file`, read through a connection
  // of its own and made in memory.
  [[nodiscard]] static Bytes plainCopyOf(const std::filesystem::path& file, const std::string& key);

  // "<cleaned name>_<yyyy-MM-ddTHH-mm-ss>.kvbk", or the timestamp alone when
  // nothing of the name is left. `localTime` is the current local time.
  [[nodiscard]] static std::string suggestedFileName(std::string_view organizationName,
                                                     std::chrono::local_seconds localTime);

  // Whether the backup file needs a password, from its first 5 bytes.
  // Throws for a file that cannot be opened or is no regular file, and
  // BackupFormatError for a bad header.
  [[nodiscard]] static bool isBackupEncrypted(const std::filesystem::path& file);

  // The plain SQLite file inside a backup (see backup_format::decodeFile).
  [[nodiscard]] static Bytes restoreBackup(const std::filesystem::path& file, const std::optional<std::string>& password);

  // restoreBackup, then the name and schema version read from the copy.
  [[nodiscard]] static BackupPreviewResult previewBackup(const std::filesystem::path& file,
                                                         const std::optional<std::string>& password);
  // The same for bytes already decoded. Throws for bytes that are no sound
  // SQLite database, lack the organization metadata table, or carry a
  // negative schema version.
  [[nodiscard]] static BackupPreviewResult previewBytes(std::shared_ptr<const Bytes> bytes);

  // previewBackup on a worker; `done` on the main loop.
  static void previewBackupAsync(std::filesystem::path file, std::optional<std::string> password,
                                 std::function<void(BackgroundResult<BackupPreviewResult>)> done);

  // The whole of a backup file the user chose: regular files only, at most
  // backup_format::kMaxFileBytes.
  [[nodiscard]] static Bytes readBackupFile(const std::filesystem::path& file);

  // Writes `bytes` beside `path` and renames them over it, so the chosen file
  // is either the old one or the whole new one. Readable by the user only.
  static void writeFileReplacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
};

}  // namespace klemvora
