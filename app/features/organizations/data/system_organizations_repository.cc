#include "features/organizations/data/system_organizations_repository.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <set>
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
#include "features/organizations/domain/organization_name.h"
#include "platform/background.h"
#include "platform/crypto_random.h"
#include "platform/durable_files.h"
#include "platform/guarded.h"
#include "platform/uuid.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

// SQLite's companions of a database file, removed with it.
constexpr std::array<std::string_view, 4> kFileSuffixes = {"", "-wal", "-shm", "-journal"};

constexpr std::string_view kPartialSuffix = ".partial";

// Writes `name` into the organization's row when the row says otherwise.
bool repairListedName(SystemDatabase& system, const std::string& id, const std::string& name) {
  const std::vector<SystemOrganization> rows =
      system.systemOrganizations().select("WHERE \"id\" = ? LIMIT 1", {id});
  if (rows.empty() || rows.front().name == name) return false;
  SystemOrganizationsCompanion row;
  row.name = name;
  return system.systemOrganizations().updateById(row, id) > 0;
}

std::filesystem::path fileOfStem(const std::filesystem::path& folder, std::string_view stem,
                                 std::string_view companion = "") {
  return folder / strCat(stem, ".sqlite", companion);
}

// Removes the organization's temporary file and SQLite's companions of it;
// a failure here must not replace the error being raised.
void removePartialFilesIn(const std::filesystem::path& folder, std::string_view id) {
  const std::string stem = SystemOrganizationsRepository::partialStemOf(id);
  for (const std::string_view suffix : kFileSuffixes) {
    try {
      (void)durableRemove(fileOfStem(folder, stem, suffix));
    } catch (const std::exception& e) {
      g_warning("cannot remove a temporary file of organization %.*s: %s", static_cast<int>(id.size()), id.data(),
                e.what());
    }
  }
}

// Moves the file (and any companion of it) from one stem to the other; the
// database first, so that a crash in between leaves a journal that follows
// its database at the next start, never one that is ahead of it.
void moveDatabaseFiles(const std::filesystem::path& folder, std::string_view fromStem, std::string_view toStem) {
  for (const std::string_view suffix : kFileSuffixes) {
    const std::filesystem::path from = fileOfStem(folder, fromStem, suffix);
    std::error_code ec;
    if (!std::filesystem::exists(from, ec)) continue;
    durableRename(from, fileOfStem(folder, toStem, suffix));
  }
}

// The id of "org_<id>.partial.sqlite<companion>", or nothing for any other name.
std::optional<std::string> partialIdOf(const std::string& name, std::string_view& companion) {
  constexpr std::string_view kPrefix = "org_";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::size_t marker = name.find(strCat(kPartialSuffix, ".sqlite"));
  if (marker == std::string::npos || marker <= kPrefix.size()) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(marker + kPartialSuffix.size() + 7);
  for (const std::string_view suffix : kFileSuffixes) {
    if (rest == suffix) {
      companion = suffix;
      return name.substr(kPrefix.size(), marker - kPrefix.size());
    }
  }
  return std::nullopt;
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

std::string SystemOrganizationsRepository::partialStemOf(std::string_view id) {
  return strCat(stemOf(id), kPartialSuffix);
}

std::filesystem::path SystemOrganizationsRepository::databaseFileOf(std::string_view id) const {
  return folder_ / strCat(stemOf(id), ".sqlite");
}

std::string SystemOrganizationsRepository::create(std::string_view name) {
  const std::string clean = cleanOrganizationName(name);
  const std::string id = newId_();
  const std::string stem = stemOf(id);
  std::string key = EncryptionKeyManager::generateTenantKey();
  const WipeOnExit wipeKey(key);
  OrganizationMetasCompanion meta =
      OrganizationMetasCompanion::insert(clean, crypto_->generateOrgSeed(), currentDateTime(), std::int64_t{1});
  // The companion holds the one copy of the seed; the insert binds it
  // without copying.
  const WipeOnExit wipeSeed(const_cast<Bytes&>(meta.organizationSeed.value()));

  std::unique_ptr<TenantDatabase> tenant;
  try {
    tenant = std::make_unique<TenantDatabase>(folder_, partialStemOf(id), key);
    // The first statement makes the file, its schema and its partner settings.
    (void)tenant->organizationMetas().insert(meta);
    tenant->close();
    tenant.reset();
    (void)db_->systemOrganizations().insert(
        SystemOrganizationsCompanion::insert(id, clean, strCat(stem, ".sqlite"), key));
  } catch (...) {
    if (tenant) tenant->close();
    removePartialFilesIn(folder_, id);
    throw;
  }
  // The row is committed: from here the create stands, and a move that does
  // not happen now is made by the next start.
  moveDatabaseFiles(folder_, partialStemOf(id), stem);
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
  const std::string trimmed = cleanOrganizationName(newName);
  if (trimmed.empty()) throw InvalidDataError(kEmptyOrganizationNameMessage);
  OrganizationMetasCompanion meta;
  meta.name = trimmed;
  if (db.organizationMetas().update(meta, "\"id\" = 1") == 0) return false;
  SystemOrganizationsCompanion row;
  row.name = trimmed;
  return db_->systemOrganizations().updateById(row, id) > 0;
}

bool SystemOrganizationsRepository::isNameTaken(std::string_view name, std::string_view excludeId) const {
  const std::string needle = organizationNameKey(name);
  for (const SystemOrganization& row : db_->systemOrganizations().select()) {
    if (row.id != excludeId && organizationNameKey(row.name) == needle) return true;
  }
  return false;
}

bool SystemOrganizationsRepository::repairName(const OrganizationEntity& organization, TenantDatabase& db) const {
  const std::vector<OrganizationMeta> metas = db.organizationMetas().select("WHERE \"id\" = 1 LIMIT 1");
  if (metas.empty()) return false;
  return repairListedName(*db_, organization.id, metas.front().name);
}

void SystemOrganizationsRepository::hardDelete(const std::string& id) {
  const std::filesystem::path file = databaseFileOf(id);
  if (const int closed = openDatabases_->closeAll(file); closed > 0) {
    g_warning("organization %s was still open when it was deleted; closed %d connection(s)", id.c_str(), closed);
  }
  // Moved aside first: a crash before the row goes puts it back at the next
  // start, one after it removes what is left.
  moveDatabaseFiles(folder_, stemOf(id), partialStemOf(id));
  (void)db_->systemOrganizations().deleteById(id);
  const std::string partial = partialStemOf(id);
  for (const std::string_view suffix : kFileSuffixes) (void)durableRemove(fileOfStem(folder_, partial, suffix));
}

Stream<std::optional<OrganizationMetaEntity>> SystemOrganizationsRepository::watchMeta(
    std::shared_ptr<TenantDatabase> db, std::string organizationId) const {
  return db->organizationMetas().watch("WHERE \"id\" = 1 LIMIT 1").map(
      [system = db_, id = std::move(organizationId)](const std::vector<OrganizationMeta>& rows) {
        std::optional<OrganizationMetaEntity> meta;
        if (!rows.empty()) meta = OrganizationMetaEntity::fromRow(rows.front());
        // After an interrupted rename the organization's own name wins over
        // the list's, as the settings page shows it.
        if (meta && !id.empty()) {
          guarded("completing an interrupted rename", [&] { (void)repairListedName(*system, id, meta->name); });
        }
        return meta;
      });
}

SystemOrganizationsRepository::RestoredFile SystemOrganizationsRepository::writeRestoredFile(
    const std::filesystem::path& folder, std::string id, std::string_view name, std::span<const std::uint8_t> bytes) {
  RestoredFile restored{std::move(id), EncryptionKeyManager::generateTenantKey()};
  const std::string partialStem = partialStemOf(restored.id);
  const std::filesystem::path partial = fileOfStem(folder, partialStem);
  std::unique_ptr<TenantDatabase> tenant;
  try {
    if (bytes.size() > backup_format::kMaxDatabaseBytes) throw InvalidDataError("Резервная копия слишком велика");
    const SqliteHandle copy = openUntrustedCopy(bytes);
    checkUntrustedCopy(copy.get());
    if (const int version = userVersionOf(copy.get()); version < 0 || version > kTenantSchemaVersion) {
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

    tenant = std::make_unique<TenantDatabase>(folder, partialStem, restored.key);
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
    removePartialFilesIn(folder, restored.id);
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
    removePartialFilesIn(folder, file.id);
    throw;
  }
  // As in create: the row stands, and the next start moves what this cannot.
  moveDatabaseFiles(folder, partialStemOf(file.id), stemOf(file.id));
}

std::string SystemOrganizationsRepository::restoreFromDecryptedBytes(std::string_view name,
                                                                     std::span<const std::uint8_t> bytes) {
  const std::string clean = cleanOrganizationName(name);
  RestoredFile file = writeRestoredFile(folder_, newId_(), clean, bytes);
  const WipeOnExit wipeKey(file.key);
  registerRestoredFile(*db_, folder_, file, clean);
  return file.id;
}

void SystemOrganizationsRepository::restoreFromDecryptedBytesAsync(
    std::string name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
    std::function<void(std::string id, std::exception_ptr error)> done) {
  name = cleanOrganizationName(name);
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

int SystemOrganizationsRepository::finishInterruptedChanges(SystemDatabase& db, const std::filesystem::path& folder) {
  std::set<std::string, std::less<>> registered;
  for (const SystemOrganization& row : db.systemOrganizations().select()) registered.insert(row.id);

  // The names first: the loop below changes the folder.
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  int changed = 0;
  std::set<std::string> done;
  for (const std::string& name : names) {
    if (name.starts_with(kRestorePrefix) && name.ends_with(".tmp")) {
      if (durableRemove(folder / name)) ++changed;
      continue;
    }
    std::string_view companion;
    const std::optional<std::string> id = partialIdOf(name, companion);
    if (!id || !done.insert(*id).second) continue;
    if (!registered.contains(*id)) {
      // Never committed (or already forgotten): the file is ours alone.
      removePartialFilesIn(folder, *id);
      ++changed;
      continue;
    }
    std::error_code exists;
    if (std::filesystem::exists(fileOfStem(folder, stemOf(*id)), exists)) {
      // Both names at once is nothing this program leaves: keep both for a person to judge.
      g_warning("organization %s has both its file and a temporary one; both are kept", id->c_str());
      continue;
    }
    moveDatabaseFiles(folder, partialStemOf(*id), stemOf(*id));
    ++changed;
  }
  return changed;
}

std::shared_ptr<TenantDatabase> SystemOrganizationsRepository::openTenantDatabase(
    const OrganizationEntity& organization) const {
  const std::filesystem::path file = databaseFileOf(organization.id);
  std::error_code ec;
  // Opening a missing file would make a new, empty organization in its place.
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw StateError(strCat(kTenantFileMissingMessage, ": ", file.filename().string()));
  }
  auto db = std::make_shared<TenantDatabase>(folder_, stemOf(organization.id), organization.encryptionKey,
                                             FileCreation::kMustExist);
  openDatabases_->add(file, db);
  return db;
}

const Provider<std::shared_ptr<SystemOrganizationsRepository>> systemOrganizationsRepositoryProvider{
    "systemOrganizationsRepositoryProvider", [](Ref& ref) {
      std::shared_ptr<SystemDatabase> db = ref.watch(systemDatabaseProvider);
      std::filesystem::path folder = db->connection().path().parent_path();
      return std::make_shared<SystemOrganizationsRepository>(
          std::move(db), ref.watch(orgCryptoServiceProvider), generateUuidV7, std::move(folder),
          ref.watch(openTenantDatabasesProvider));
    }};

}  // namespace klemvora
