#include "features/organizations/data/system_organizations_repository.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>
#include <openssl/crypto.h>
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "core/di/encryption_key_manager.h"
#include "core/di/org_crypto_service.h"
#include "core/di/org_crypto_service_provider.h"
#include "core/di/system_database_provider.h"
#include "core/utils/text.h"
#include "database/app_database.h"
#include "database/encrypted_connection.h"
#include "database/sqlite_handle.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "features/organizations/data/services/backup_format.h"
#include "features/organizations/data/services/untrusted_database.h"
#include "features/organizations/domain/organization_form_validator.h"
#include "platform/background.h"
#include "platform/crypto_random.h"
#include "platform/errors.h"
#include "platform/uuid.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

// SQLite's companions of a database file, removed with it.
constexpr std::array<std::string_view, 4> kFileSuffixes = {"", "-wal", "-shm", "-journal"};


// Removes an organization's file and SQLite's companions of it; a failure
// here must not replace the error being raised.
void removeDatabaseFilesIn(const std::filesystem::path& folder, std::string_view id) {
  const std::string file = (folder / strCat("org_", id, ".sqlite")).string();
  for (const std::string_view suffix : kFileSuffixes) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(strCat(file, suffix)), ignored);
  }
}

// "file:<path>?key=<key>", percent-encoded: SQLite keys a VACUUM INTO target
// named this way with the key.
std::string keyedFileUri(const std::filesystem::path& path, std::string_view key) {
  const auto encode = [](std::string_view text, bool keepSlash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/')) {
        out += ch;
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  };
  return strCat("file:", encode(std::filesystem::absolute(path).string(), true), "?key=", encode(key, false));
}

}  // namespace

SystemOrganizationsRepository::SystemOrganizationsRepository(std::shared_ptr<SystemDatabase> db,
                                                             std::shared_ptr<const OrgCryptoService> crypto,
                                                             IdGenerator newId, std::filesystem::path folder,
                                                             std::shared_ptr<OpenTenantDatabases> openDatabases)
    : db_(std::move(db)),
      crypto_(std::move(crypto)),
      newId_(std::move(newId)),
      folder_(std::move(folder)),
      openDatabases_(std::move(openDatabases)) {}

std::string SystemOrganizationsRepository::stemOf(std::string_view id) { return strCat("org_", id); }

std::filesystem::path SystemOrganizationsRepository::databaseFileOf(std::string_view id) const {
  return folder_ / strCat(stemOf(id), ".sqlite");
}

void SystemOrganizationsRepository::removeDatabaseFiles(std::string_view id) const {
  const std::filesystem::path file = databaseFileOf(id);
  for (const std::string_view suffix : kFileSuffixes) {
    std::filesystem::remove(std::filesystem::path(strCat(file.string(), suffix)));
  }
}

std::string SystemOrganizationsRepository::create(std::string_view name) {
  const std::string trimmed(text::trim(name));
  const std::string id = newId_();
  const std::string stem = stemOf(id);
  std::string key = EncryptionKeyManager::generateTenantKey();
  const WipeOnExit wipeKey(key);
  OrganizationMetasCompanion meta =
      OrganizationMetasCompanion::insert(trimmed, crypto_->generateOrgSeed(), currentDateTime(), std::int64_t{1});
  // The companion holds the one copy of the seed; the insert binds it
  // without copying.
  const WipeOnExit wipeSeed(const_cast<Bytes&>(meta.organizationSeed.value()));

  std::unique_ptr<TenantDatabase> tenant;
  try {
    tenant = std::make_unique<TenantDatabase>(folder_, stem, key);
    // The first statement makes the file, its schema and its partner settings.
    (void)tenant->organizationMetas().insert(meta);
    tenant->close();
    tenant.reset();
    (void)db_->systemOrganizations().insert(
        SystemOrganizationsCompanion::insert(id, trimmed, strCat(stem, ".sqlite"), key));
  } catch (...) {
    if (tenant) tenant->close();
    // A failure here replaces the first one.
    removeDatabaseFiles(id);
    throw;
  }
  return id;
}

std::optional<OrganizationEntity> SystemOrganizationsRepository::getById(const std::string& id) const {
  const std::vector<SystemOrganization> rows = db_->systemOrganizations().select("WHERE \"id\" = ? LIMIT 1", {id});
  if (rows.empty()) return std::nullopt;
  return OrganizationEntity::fromRow(rows.front());
}

Stream<std::vector<OrganizationEntity>> SystemOrganizationsRepository::watchAll() const {
  return db_->systemOrganizations().watch().map([](const std::vector<SystemOrganization>& rows) {
    std::vector<OrganizationEntity> list;
    list.reserve(rows.size());
    for (const SystemOrganization& row : rows) list.push_back(OrganizationEntity::fromRow(row));
    return list;
  });
}

bool SystemOrganizationsRepository::update(const std::string& id, std::string_view newName, TenantDatabase& db) const {
  const std::string trimmed(text::trim(newName));
  if (trimmed.empty()) throw InvalidDataError(kEmptyOrganizationNameMessage);
  OrganizationMetasCompanion meta;
  meta.name = trimmed;
  if (db.organizationMetas().update(meta, "\"id\" = 1") == 0) return false;
  SystemOrganizationsCompanion row;
  row.name = trimmed;
  return db_->systemOrganizations().update(row, "\"id\" = ?", {id}) > 0;
}

bool SystemOrganizationsRepository::isNameTaken(std::string_view name, std::string_view excludeId) const {
  const std::string needle = OrganizationFormValidator::foldName(name);
  for (const SystemOrganization& row : db_->systemOrganizations().select()) {
    if (row.id != excludeId && OrganizationFormValidator::foldName(row.name) == needle) return true;
  }
  return false;
}

void SystemOrganizationsRepository::hardDelete(const std::string& id) {
  const std::filesystem::path file = databaseFileOf(id);
  if (const int closed = openDatabases_->closeAll(file); closed > 0) {
    g_warning("organization %s was still open when it was deleted; closed %d connection(s)", id.c_str(), closed);
  }
  (void)db_->systemOrganizations().deleteWhere("\"id\" = ?", {id});
  removeDatabaseFiles(id);
}

Stream<std::optional<OrganizationMetaEntity>> SystemOrganizationsRepository::watchMeta(
    std::shared_ptr<TenantDatabase> db) const {
  return db->organizationMetas().watch("WHERE \"id\" = 1 LIMIT 1").map([](const std::vector<OrganizationMeta>& rows) {
    std::optional<OrganizationMetaEntity> meta;
    if (!rows.empty()) meta = OrganizationMetaEntity::fromRow(rows.front());
    return meta;
  });
}

SystemOrganizationsRepository::RestoredFile SystemOrganizationsRepository::writeRestoredFile(
    const std::filesystem::path& folder, std::string id, std::string_view name, std::span<const std::uint8_t> bytes) {
  RestoredFile restored{std::move(id), EncryptionKeyManager::generateTenantKey()};
  const std::string stem = stemOf(restored.id);
  const std::filesystem::path file = folder / strCat(stem, ".sqlite");
  const std::filesystem::path partial = folder / strCat(kRestorePrefix, restored.id, ".tmp");
  std::unique_ptr<TenantDatabase> tenant;
  try {
    if (bytes.size() > backup_format::kMaxDatabaseBytes) throw InvalidDataError("Резервная копия слишком велика");
    const SqliteHandle copy = openUntrustedCopy(bytes);
    checkUntrustedCopy(copy.get());
    if (const int version = userVersionOf(copy.get()); version < 0 || version > kSchemaVersion) {
      throw InvalidDataError("Резервная копия создана в более новой версии приложения");
    }
    std::filesystem::create_directories(folder);
    // Made empty and private first, so that the file SQLite fills is never
    // readable by others. The copy goes from memory straight into the keyed
    // file: no plain page of it is ever written.
    {
      const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        throw std::filesystem::filesystem_error("не удалось создать файл", partial,
                                                std::error_code(errno, std::generic_category()));
      }
      ::close(fd);
    }
    {
      Statement vacuum(copy.get(), "VACUUM INTO ?;");
      std::string target = keyedFileUri(partial, restored.key);
      const WipeOnExit wipeTarget(target);
      vacuum.bind(1, SqlValue(target));
      try {
        (void)vacuum.step();
      } catch (const DatabaseError& e) {
        // SQLite's message may quote the target, which holds the key.
        throw DatabaseError(e.code(), e.extendedCode(), sqlite3_errstr(e.code()));
      }
    }
    std::filesystem::rename(partial, file);

    tenant = std::make_unique<TenantDatabase>(folder, stem, restored.key);
    OrganizationMetasCompanion meta;
    meta.name = std::string(name);
    if (tenant->organizationMetas().update(meta, "\"id\" = 1") == 0) {
      // A copy without its organization row gets one, so that it can be
      // renamed like any other organization.
      Bytes seed = secureRandomBytes(32);
      const WipeOnExit wipeSeed(seed);
      (void)tenant->organizationMetas().insert(
          OrganizationMetasCompanion::insert(std::string(name), seed, currentDateTime(), std::int64_t{1}));
    }
    tenant->close();
    tenant.reset();
  } catch (...) {
    if (tenant) tenant->close();
    WipeOnExit wipeKey(restored.key);
    removeDatabaseFilesIn(folder, restored.id);
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw;
  }
  return restored;
}

void SystemOrganizationsRepository::registerRestoredFile(SystemDatabase& db, const std::filesystem::path& folder,
                                                         const RestoredFile& file, std::string_view name) {
  try {
    (void)db.systemOrganizations().insert(SystemOrganizationsCompanion::insert(
        file.id, std::string(name), strCat(stemOf(file.id), ".sqlite"), file.key));
  } catch (...) {
    removeDatabaseFilesIn(folder, file.id);
    throw;
  }
}

std::string SystemOrganizationsRepository::restoreFromDecryptedBytes(std::string_view name,
                                                                     std::span<const std::uint8_t> bytes) {
  RestoredFile file = writeRestoredFile(folder_, newId_(), name, bytes);
  const WipeOnExit wipeKey(file.key);
  registerRestoredFile(*db_, folder_, file, name);
  return file.id;
}

void SystemOrganizationsRepository::restoreFromDecryptedBytesAsync(
    std::string name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
    std::function<void(std::string id, std::exception_ptr error)> done) {
  runInBackground<RestoredFile>(
      [folder = folder_, id = newId_(), name, bytes = std::move(bytes)] {
        return writeRestoredFile(folder, id, name, *bytes);
      },
      [db = db_, folder = folder_, name, done = std::move(done)](BackgroundResult<RestoredFile> result) {
        if (!result.ok()) {
          done({}, result.error);
          return;
        }
        RestoredFile& file = *result.value;
        const WipeOnExit wipeKey(file.key);
        try {
          registerRestoredFile(*db, folder, file, name);
        } catch (...) {
          done({}, std::current_exception());
          return;
        }
        done(file.id, nullptr);
      });
}

void SystemOrganizationsRepository::removeRestoreLeftovers() const {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    if (entry.path().filename().string().starts_with(kRestorePrefix)) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

std::shared_ptr<TenantDatabase> SystemOrganizationsRepository::openTenantDatabase(
    const OrganizationEntity& organization) const {
  const std::filesystem::path file = databaseFileOf(organization.id);
  std::error_code ec;
  // Opening a missing file would make a new, empty organization in its place.
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw StateError(strCat(kTenantFileMissingMessage, ": ", file.filename().string()));
  }
  auto db = std::make_shared<TenantDatabase>(folder_, stemOf(organization.id), organization.encryptionKey);
  openDatabases_->add(file, db);
  return db;
}

const Provider<std::shared_ptr<SystemOrganizationsRepository>> systemOrganizationsRepositoryProvider{
    "systemOrganizationsRepositoryProvider", [](Ref& ref) {
      std::shared_ptr<SystemDatabase> db = ref.watch(systemDatabaseProvider);
      std::filesystem::path folder = db->connection().path().parent_path();
      auto repository = std::make_shared<SystemOrganizationsRepository>(
          std::move(db), ref.watch(orgCryptoServiceProvider), generateUuidV7, std::move(folder),
          ref.watch(openTenantDatabasesProvider));
      // Once a run, before any restore of this run can have started one.
      static std::once_flag leftovers;
      std::call_once(leftovers, [&] { repository->removeRestoreLeftovers(); });
      return repository;
    }};

}  // namespace klemvora
