#pragma once

// The organization registry: the only code that writes the system list of
// organizations and that makes or removes tenant database files.
//
// The two files have no common transaction, so every change that touches
// both is ordered around one commit point, the system row, and the file
// under its temporary name "org_<id>.partial.sqlite":
//  - create and restore build the whole file under the temporary name, then
//    commit the row, then move the file into place;
//  - delete moves the file to the temporary name, then removes the row, then
//    the file.
// finishInterruptedChanges() at start-up completes whatever a crash cut
// short: a temporary file with a row is moved (back) into place, one
// without a row is removed. No other file is ever removed by it.
// A rename writes the organization's own name first: a crash before the row
// follows leaves the two apart until repairName() sees it on opening.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/organizations/domain/organization.h"
#include "features/organizations/domain/organization_meta.h"
#include "platform/providers/providers.h"

namespace klemvora {

class OpenTenantDatabases;
class OrgCryptoService;
class SystemDatabase;
class TenantDatabase;

// The message of `update` for a blank name.
inline constexpr const char* kEmptyOrganizationNameMessage = "Название организации не может быть пустым";
// The message when an organization's database file is missing.
inline constexpr const char* kTenantFileMissingMessage = "Файл базы данных организации не найден";

class SystemOrganizationsRepository {
 public:
  using IdGenerator = std::function<std::string()>;

  // Tenant files lie in `folder`, beside the system database. `newId` makes
  // UUID version 7 ids.
  SystemOrganizationsRepository(std::shared_ptr<SystemDatabase> db,
                                std::shared_ptr<const OrgCryptoService> crypto, IdGenerator newId,
                                std::filesystem::path folder, std::shared_ptr<OpenTenantDatabases> openDatabases);

  // Makes the organization's file with its metadata row, then the system
  // row, and answers the new id. The name is trimmed; callers have checked
  // it (the registry makes no uniqueness check). On failure the new file is
  // removed again and the error raised; the seed is wiped either way.
  std::string create(std::string_view name);

  [[nodiscard]] std::optional<OrganizationEntity> getById(const std::string& id) const;

  // Every organization in the order of creation; a new list after each
  // change of the system list. Values arrive on the main loop.
  [[nodiscard]] Stream<std::vector<OrganizationEntity>> watchAll() const;

  // Writes the trimmed name into `db` (the organization's own database)
  // first, then into the system row. True only when both were written; the
  // first write is not undone when the second finds no row. A blank name
  // raises InvalidDataError(kEmptyOrganizationNameMessage).
  bool update(const std::string& id, std::string_view newName, TenantDatabase& db) const;

  // Whether an organization other than `excludeId` has the same name,
  // trimmed and lower-cased (Unicode: Cyrillic capitals fold too).
  [[nodiscard]] bool isNameTaken(std::string_view name, std::string_view excludeId) const;

  // Closes whatever connection to the organization is still open, removes
  // its system row, then its file and SQLite's companions of it
  // ("-wal", "-shm", "-journal") where they exist. A failed file removal is
  // raised; the row stays removed.
  void hardDelete(const std::string& id);

  // The metadata row of `db`, or none when it is missing; again after each
  // change. The stream keeps `db` alive while it is listened to. Given the
  // organization's id, each row read also completes a rename that a crash
  // cut short (the organization's own name wins, see repairName).
  [[nodiscard]] Stream<std::optional<OrganizationMetaEntity>> watchMeta(std::shared_ptr<TenantDatabase> db,
                                                                       std::string organizationId = {}) const;

  // A new organization from the bytes of a plain (unencrypted) tenant
  // database file: a new id and key, the file written encrypted with that
  // key straight from memory, its metadata name set to `name`, then the
  // system row. The seed and creation time of the copied organization stay;
  // a copy without metadata row 1 gets one (the name, a fresh seed, now).
  // The bytes are untrusted: they must pass SQLite's quick check, hold the
  // metadata table and be of schema version 0 or 1. Answers the new id. On
  // failure the new file is removed and the error raised.
  std::string restoreFromDecryptedBytes(std::string_view name, std::span<const std::uint8_t> bytes);

  // The same with the file written on a worker thread; the system row is
  // written on the main loop, where `done` then runs with the new id or the
  // error. The row is written even when the caller has gone meanwhile.
  void restoreFromDecryptedBytesAsync(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                      std::function<void(std::string id, std::exception_ptr error)> done);

  // Once at start-up, before anything else uses the folder: finishes or
  // undoes every create, restore and delete that a crash interrupted (see
  // above), and removes the temporary files of older builds' restores.
  // Answers how many files it moved or removed.
  static int finishInterruptedChanges(SystemDatabase& db, const std::filesystem::path& folder);

  // The organization's own name wins over the list's: a rename cut short
  // between the two writes is completed. Answers whether the row changed.
  bool repairName(const OrganizationEntity& organization, TenantDatabase& db) const;

  // The database of an existing organization, opened by its first
  // statement. Never makes a file: a missing one raises
  // StateError(kTenantFileMissingMessage); one that is empty or has no
  // schema fails its opening with a DamagedFileError and keeps its bytes.
  // The object is registered, so hardDelete can close it.
  [[nodiscard]] std::shared_ptr<TenantDatabase> openTenantDatabase(const OrganizationEntity& organization) const;

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  // "<folder>/org_<id>.sqlite".
  [[nodiscard]] std::filesystem::path databaseFileOf(std::string_view id) const;
  [[nodiscard]] static std::string stemOf(std::string_view id);
  // The stem of the file's temporary name: "org_<id>.partial".
  [[nodiscard]] static std::string partialStemOf(std::string_view id);

 private:
  // The temporary files of restores in older builds.
  static constexpr const char* kRestorePrefix = "restore-";

  struct RestoredFile {
    std::string id;
    std::string key;
  };
  // The file half of a restore; safe on a worker thread (it touches no
  // object of the main thread).
  [[nodiscard]] static RestoredFile writeRestoredFile(const std::filesystem::path& folder, std::string id,
                                                      std::string_view name, std::span<const std::uint8_t> bytes);
  // The system row of a restored file; removes the file when it fails.
  static void registerRestoredFile(SystemDatabase& db, const std::filesystem::path& folder,
                                   const RestoredFile& file, std::string_view name);


  std::shared_ptr<SystemDatabase> db_;
  std::shared_ptr<const OrgCryptoService> crypto_;
  IdGenerator newId_;
  std::filesystem::path folder_;
  std::shared_ptr<OpenTenantDatabases> openDatabases_;
};

// A new repository over the run's system database; tenant files go to the
// system database's folder.
extern const Provider<std::shared_ptr<SystemOrganizationsRepository>> systemOrganizationsRepositoryProvider;

}  // namespace klemvora
