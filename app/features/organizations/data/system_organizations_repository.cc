#include "features/organizations/data/system_organizations_repository.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <openssl/crypto.h>
#include <sqlite3.h>

#include <array>
#include <system_error>

#include "core/di/encryption_key_manager.h"
#include "core/di/org_crypto_service.h"
#include "core/di/org_crypto_service_provider.h"
#include "core/di/system_database_provider.h"
#include "core/errors.h"
#include "core/utils/text.h"
#include "database/app_database.h"
#include "database/encrypted_connection.h"
#include "database/sqlite_handle.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "platform/uuid.h"

namespace klemvora {

namespace {

// SQLite's companions of a database file, removed with it.
constexpr std::array<std::string_view, 4> kFileSuffixes = {"", "-wal", "-shm", "-journal"};

// Wipes key material when it goes, on success and on failure alike.
class Wipe {
 public:
  explicit Wipe(std::string& text) : data_(text.data()), size_(text.size()) {}
  explicit Wipe(Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}
  ~Wipe() {
    if (size_ > 0) OPENSSL_cleanse(data_, size_);
  }
  Wipe(const Wipe&) = delete;
  Wipe& operator=(const Wipe&) = delete;

 private:
  void* data_;
  std::size_t size_;
};

// Trimmed and lower-cased by Unicode rules.
std::string foldName(std::string_view name) {
  const std::string_view trimmed = text::trim(name);
  gchar* valid = g_utf8_make_valid(trimmed.data(), static_cast<gssize>(trimmed.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  std::string folded(lower);
  g_free(lower);
  g_free(valid);
  return folded;
}

void writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  // Only the user may read an organization's data, also for the moment it
  // is still unencrypted.
  if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                                static_cast<gssize>(bytes.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    std::string message = error != nullptr ? error->message : "не удалось записать файл";
    g_clear_error(&error);
    throw std::filesystem::filesystem_error(message, path, std::make_error_code(std::errc::io_error));
  }
}

// Encrypts the plain database file at `path` in place with `key`.
void encryptPlainFile(const std::filesystem::path& path, const std::string& key) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  SqliteHandle db(raw);
  checkSqlite(raw, rc);
  // Closed by the handle, also when the statement fails.
  runKeyStatement(db.get(), "rekey", key);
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
  const Wipe wipeKey(key);
  OrganizationMetasCompanion meta =
      OrganizationMetasCompanion::insert(trimmed, crypto_->generateOrgSeed(), currentDateTime(), std::int64_t{1});
  // The companion holds the one copy of the seed; the insert binds it
  // without copying.
  const Wipe wipeSeed(const_cast<Bytes&>(meta.organizationSeed.value()));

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
  return Stream<std::vector<OrganizationEntity>>(
      [db = db_](Stream<std::vector<OrganizationEntity>>::Sink sink) -> Subscription {
        auto watch = std::make_shared<QueryWatch>(db->watch(
            "SELECT * FROM \"system_organizations\"", {},
            [onData = sink.onData](Rows& rows) {
              std::vector<OrganizationEntity> list;
              const auto reader = SystemOrganizationsTable::reader(rows);
              while (rows.next()) list.push_back(OrganizationEntity::fromRow(reader.read(rows.row())));
              onData(list);
            },
            sink.onError));
        return Subscription([watch] { watch->cancel(); });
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
  const std::string needle = foldName(name);
  for (const SystemOrganization& row : db_->systemOrganizations().select()) {
    if (row.id != excludeId && foldName(row.name) == needle) return true;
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
  return Stream<std::optional<OrganizationMetaEntity>>(
      [db = std::move(db)](Stream<std::optional<OrganizationMetaEntity>>::Sink sink) -> Subscription {
        auto watch = std::make_shared<QueryWatch>(db->watch(
            "SELECT * FROM \"organization_metas\" WHERE \"id\" = 1 LIMIT 1", {},
            [onData = sink.onData](Rows& rows) {
              std::optional<OrganizationMetaEntity> meta;
              const auto reader = OrganizationMetasTable::reader(rows);
              if (rows.next()) meta = OrganizationMetaEntity::fromRow(reader.read(rows.row()));
              onData(meta);
            },
            sink.onError));
        // The database stays alive as long as its query is watched.
        return Subscription([watch, db] { watch->cancel(); });
      });
}

std::string SystemOrganizationsRepository::restoreFromDecryptedBytes(std::string_view name,
                                                                     std::span<const std::uint8_t> bytes) {
  const std::string id = newId_();
  const std::string stem = stemOf(id);
  std::string key = EncryptionKeyManager::generateTenantKey();
  const Wipe wipeKey(key);

  // The plain copy lives only under a name no organization uses, until it is
  // encrypted; one left by a crash is removed by the next restore.
  removeRestoreLeftovers();
  const std::filesystem::path plain = folder_ / strCat(kRestorePrefix, id, ".tmp");
  std::unique_ptr<TenantDatabase> tenant;
  try {
    std::filesystem::create_directories(folder_);
    const std::filesystem::path file = databaseFileOf(id);
    writeFileBytes(plain, bytes);
    encryptPlainFile(plain, key);
    std::filesystem::rename(plain, file);
    tenant = std::make_unique<TenantDatabase>(folder_, stem, key);
    OrganizationMetasCompanion meta;
    meta.name = std::string(name);
    if (tenant->organizationMetas().update(meta, "\"id\" = 1") == 0) {
      throw InvalidDataError("В резервной копии нет данных организации");
    }
    tenant->close();
    tenant.reset();
    (void)db_->systemOrganizations().insert(
        SystemOrganizationsCompanion::insert(id, std::string(name), strCat(stem, ".sqlite"), key));
  } catch (...) {
    if (tenant) tenant->close();
    removeDatabaseFiles(id);
    removeRestoreLeftovers();
    throw;
  }
  return id;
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
      return std::make_shared<SystemOrganizationsRepository>(std::move(db), ref.watch(orgCryptoServiceProvider),
                                                             generateUuidV7, std::move(folder),
                                                             ref.watch(openTenantDatabasesProvider));
    }};

}  // namespace klemvora
