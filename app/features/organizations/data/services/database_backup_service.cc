/*
 * Turns an organization's keyed database into a backup file, and a backup file back into a checked
 * database image. Writing goes from plainCopyOf through encodeFile to writeFileReplacing, with
 * createBackup spreading these steps over two worker tasks and the save dialog between them.
 * Reading goes from readBackupFile through decodeFile to previewBytes, which hands the image on
 * with its name and schema version. No state is kept between calls: the steps pass whole byte
 * vectors along, behind shared pointers where they cross threads.
 */
#include "features/organizations/data/services/database_backup_service.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/utils/date_extensions.h"
#include "core/utils/text.h"
#include "database/app_database.h"
#include "database/encrypted_connection.h"
#include "database/sqlite_handle.h"
#include "features/organizations/data/services/backup_format.h"
#include "features/organizations/data/services/untrusted_database.h"
#include "platform/crypto_random.h"
#include "platform/errors.h"
#include "platform/file_dialogs.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

using Bytes = DatabaseBackupService::Bytes;

// How long the copy waits for a write of the application's own connection.
constexpr int kBusyTimeoutMs = 5000;

// A file descriptor that closes itself.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The source is left with -1, which the destructor skips, so the descriptor is closed once
  // however often it is moved.
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// Reads errno, so it has to follow the failed call directly, before another call can change the
// value.
[[noreturn]] void throwErrno(const std::filesystem::path& file) {
  throw std::filesystem::filesystem_error("не удалось прочитать файл", file, std::error_code(errno, std::generic_category()));
}

// Opens `file` for reading; only a regular file is accepted (a FIFO or a
// device would hang or never end). Answers its size too.
FileDescriptor openRegularFile(const std::filesystem::path& file, std::size_t& size) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) throwErrno(file);
  struct stat info {};
  // Asks the open descriptor, not the path, so the type and size belong to the file that will be
  // read even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) throwErrno(file);
  if (!S_ISREG(info.st_mode)) throw BackupFormatError("Это не обычный файл");
  size = static_cast<std::size_t>(info.st_size);
  return fd;
}

// Reads up to `count` bytes; fewer only at the end of the file.
std::size_t readUpTo(int fd, std::uint8_t* out, std::size_t count, const std::filesystem::path& file) {
  // A single read may return less than was asked for, so the loop goes on until the count is
  // reached or read gives 0. Asking for 5 bytes of a 3-byte file reads 3, then 0, and answers 3.
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(file);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// A name in the process's in-memory file system that nobody else uses.
std::string memoryDatabaseUri() {
  std::array<std::uint8_t, 12> random{};
  secureRandomFill(random);
  // The slash before the name makes memdb share the database between connections of this process.
  // Without it, VACUUM INTO would fill a separate database and the connection held by plainCopyOf
  // would stay empty.
  std::string name = "file:/kv-backup-";
  static constexpr char kHex[] = "0123456789abcdef";
  for (const std::uint8_t b : random) {
    // High half first: 0xA7 gives 'a' and then '7', so the 12 bytes become 24 digits.
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name + "?vfs=memdb";
}


// Control characters go here, before spaces are looked at, so a tab between two words vanishes
// while an ordinary space becomes an underscore.
bool removedByCleaning(char32_t c) {
  if (c <= 0x1F) return true;
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

// What the pattern "[\w\s\-\u0400-\u04FF]" keeps.
bool keptByPattern(char32_t c) {
  // Letters outside ASCII and the range 0x0400 to 0x04FF are dropped, not replaced: "Café" keeps
  // only "Caf".
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         (c >= 0x0400 && c <= 0x04FF) || text::isPatternSpace(c);
}

}  // namespace

Bytes DatabaseBackupService::plainCopyOf(const std::filesystem::path& file, const std::string& key) {
  sqlite3* rawSource = nullptr;
  // Reading is enough for VACUUM INTO, which leaves its source unchanged. SQLITE_OPEN_URI matters
  // for the target: this connection would otherwise take the memdb URI for an ordinary file name.
  const int sourceRc = sqlite3_open_v2(file.c_str(), &rawSource, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  // Owned before the result is checked, because SQLite can hand out a handle even when opening
  // fails, and that handle must still be closed.
  SqliteHandle source(rawSource);
  checkSqlite(rawSource, sourceRc);
  {
    Statement cipher(rawSource, "PRAGMA cipher;");
    if (!cipher.step()) throw StateError(kNoCipherMessage);
  }
  keyFile(rawSource, file, key);
  sqlite3_busy_timeout(rawSource, kBusyTimeoutMs);

  // The target lives in memory: a database of the in-memory file system,
  // held open here so that it outlives the VACUUM that fills it. A copy made
  // this way carries no encryption.
  const std::string target = memoryDatabaseUri();
  sqlite3* rawTarget = nullptr;
  const int targetRc = sqlite3_open_v2(target.c_str(), &rawTarget,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  SqliteHandle holder(rawTarget);
  checkSqlite(rawTarget, targetRc);
  // Asks for a cap of 2 GiB on the copy, the same bound that decodeFile puts on the inflated
  // content. SQLite expects a pointer to a 64-bit integer here, hence the separate variable.
  sqlite3_int64 limit = static_cast<sqlite3_int64>(backup_format::kMaxDatabaseBytes);
  (void)sqlite3_file_control(rawTarget, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);

  {
    // The copy is made within one read transaction, so it is a consistent snapshot even if the
    // application writes to the organization meanwhile.
    Statement vacuum(rawSource, "VACUUM INTO ?;");
    vacuum.bind(1, SqlValue(target));
    (void)vacuum.step();
  }
  sqlite3_int64 size = 0;
  // A copy: the in-memory file system of SQLite3 Multiple Ciphers hands out
  // no pointer to its own buffer.
  unsigned char* data = sqlite3_serialize(rawTarget, "main", &size, 0);
  // Null and an empty image end the same way; sqlite3_free accepts null, so one branch serves
  // both.
  if (data == nullptr || size <= 0) {
    sqlite3_free(data);
    throw StateError("Не удалось прочитать копию базы данных");
  }
  Bytes copy(data, data + size);
  sqlite3_free(data);
  return copy;
}

Bytes DatabaseBackupService::buildBackupFile(const std::filesystem::path& file, const std::string& key,
                                             const std::optional<std::string>& password) {
  Bytes plain = plainCopyOf(file, key);
  // A copy that is still encrypted (or anything else) could never be restored.
  if (!backup_format::looksLikeSqlite(plain)) throw StateError("Копия базы данных не является файлом SQLite");
  // From here on compression and the envelope hide the content, so the check for a plain SQLite
  // file has to come before this call.
  return backup_format::encodeFile(plain, password);
}

std::string DatabaseBackupService::suggestedFileName(std::string_view organizationName,
                                                     std::chrono::local_seconds localTime) {
  // Unwanted characters are removed before spaces are joined, so spaces that become neighbours
  // count as one run: "A / B" becomes "A", two spaces and "B", and then "A_B".
  std::u32string kept;
  for (const char32_t c : text::toUtf32(organizationName)) {
    if (!removedByCleaning(c) && keptByPattern(c)) kept += c;
  }
  std::u32string cleaned;
  bool inSpace = false;
  for (const char32_t c : kept) {
    if (text::isPatternSpace(c)) {
      if (!inSpace) cleaned += U'_';
      inSpace = true;
    } else {
      cleaned += c;
      inSpace = false;
    }
  }
  // Rounds down to local midnight; the remainder is the time of day. "Acme: North" at 07:08:09 on
  // 5 March 2024 gives "Acme_North_2024-03-05T07-08-09.kvbk".
  const auto day = std::chrono::floor<std::chrono::days>(localTime);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(localTime - day);
  // A four-digit year makes 19 characters, which fit with the terminator. The time uses hyphens
  // because a colon is among the characters that removedByCleaning takes out of names.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02d-%02d-%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  const std::string name = text::toUtf8(cleaned);
  return name.empty() ? strCat(stamp, ".kvbk") : strCat(name, "_", stamp, ".kvbk");
}

bool DatabaseBackupService::isBackupEncrypted(const std::filesystem::path& file) {
  std::size_t size = 0;
  const FileDescriptor fd = openRegularFile(file, size);
  std::array<std::uint8_t, backup_format::kHeaderSize> header{};
  const std::size_t got = readUpTo(fd.get(), header.data(), header.size(), file);
  // Only the bytes really read are passed on, so a file shorter than the header is judged by its
  // true length and not by the zeros that fill the array.
  return backup_format::isEncrypted(std::span<const std::uint8_t>(header.data(), got));
}

Bytes DatabaseBackupService::readBackupFile(const std::filesystem::path& file) {
  std::size_t size = 0;
  const FileDescriptor fd = openRegularFile(file, size);
  // Compared before the buffer is allocated, so an oversized file costs no memory. The limit is 2
  // GiB plus 64 MiB, or 2,214,592,512 bytes.
  if (size > backup_format::kMaxFileBytes) throw BackupFormatError("Файл резервной копии слишком велик");
  Bytes bytes(size);
  // The size was taken at opening. If the file has shrunk since, the unread tail is cut off; if it
  // has grown, the extra bytes are left out.
  bytes.resize(readUpTo(fd.get(), bytes.data(), size, file));
  return bytes;
}

Bytes DatabaseBackupService::restoreBackup(const std::filesystem::path& file,
                                           const std::optional<std::string>& password) {
  return backup_format::decodeFile(readBackupFile(file), password);
}

BackupPreviewResult DatabaseBackupService::previewBytes(std::shared_ptr<const Bytes> bytes) {
  // The connection reads directly from these bytes without a copy, so they must stay alive and
  // unchanged while it is open. The soundness check comes before the queries below, which rely on
  // an intact file with the metadata table.
  const SqliteHandle db = openUntrustedCopy(*bytes);
  checkUntrustedCopy(db.get());
  BackupPreviewResult result;
  result.userVersion = userVersionOf(db.get());
  // The stored version is a signed number, so a file can carry a negative one. A version newer
  // than this application passes here and is refused later by writeRestoredFile.
  if (result.userVersion < 0) throw InvalidDataError("Неизвестная версия схемы резервной копии");
  Statement name(db.get(), "SELECT name FROM organization_metas WHERE id = 1 LIMIT 1;");
  // Null stands for both a missing row and a NULL name, and either gets the default name; an empty
  // name is kept as it is. The pointer belongs to the statement and is valid only while that stays
  // on this row.
  const unsigned char* text = name.step() ? sqlite3_column_text(name.get(), 0) : nullptr;
  result.name = text != nullptr ? reinterpret_cast<const char*>(text) : kRestoredOrganizationName;
  // Moving the shared pointer leaves the bytes at the same address, so the statement and
  // connection still open here remain valid until they are destroyed on return.
  result.databaseBytes = std::move(bytes);
  return result;
}

BackupPreviewResult DatabaseBackupService::previewBackup(const std::filesystem::path& file,
                                                         const std::optional<std::string>& password) {
  return previewBytes(std::make_shared<const Bytes>(restoreBackup(file, password)));
}

void DatabaseBackupService::previewBackupAsync(std::filesystem::path file, std::optional<std::string> password,
                                               std::function<void(BackgroundResult<BackupPreviewResult>)> done) {
  // Both arguments are moved into the task, so nothing of the caller's has to outlive this call.
  runInBackground<BackupPreviewResult>(
      [file = std::move(file), password = std::move(password)] { return previewBackup(file, password); },
      std::move(done));
}

void DatabaseBackupService::writeFileReplacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  // GLib writes a temporary file beside the target, syncs it and renames it
  // over the target.
  if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                                static_cast<gssize>(bytes.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    // The text is copied before g_clear_error frees it. The exception carries io_error whatever
    // the cause, so the actual reason is found only in the message.
    std::string message = error != nullptr ? error->message : "не удалось записать файл";
    g_clear_error(&error);
    throw std::filesystem::filesystem_error(message, path, std::make_error_code(std::errc::io_error));
  }
}

void DatabaseBackupService::createBackup(std::shared_ptr<TenantDatabase> db, const std::string& organizationName,
                                         std::optional<std::string> password, std::shared_ptr<FileDialogs> dialogs,
                                         std::function<void(BackgroundResult<bool>)> done) {
  // Path and key are taken from the database before the worker starts. The task captures these
  // values and not the TenantDatabase, and reads through its own connection.
  const std::filesystem::path file = db->connection().path();
  std::string key = db->encryptionKey();
  // Taken before the work begins, so the suggested name tells when the backup was started, however
  // long the dialog stays open.
  const dates::LocalTime now = dates::toLocal(
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
  std::string suggested = suggestedFileName(organizationName, std::chrono::floor<std::chrono::seconds>(now));
  // Shared because the callback can be reached from three places: a failed build, a cancelled
  // dialog and the end of the write. Each run takes just one of them.
  auto finish = std::make_shared<std::function<void(BackgroundResult<bool>)>>(std::move(done));
  runInBackground<std::shared_ptr<const Bytes>>(
      [file, key = std::move(key), password = std::move(password)]() mutable {
        auto bytes = std::make_shared<const Bytes>(buildBackupFile(file, key, password));
        wipe(key);
        if (password) wipe(*password);
        return bytes;
      },
      [dialogs = std::move(dialogs), suggested = std::move(suggested), finish](BackgroundResult<std::shared_ptr<const Bytes>> built) {
        if (!built.ok()) {
          (*finish)({.value = std::nullopt, .error = built.error});
          return;
        }
        // The finished file waits in memory while the dialog is open; the callbacks below share it
        // instead of copying it. Cancelling drops it without anything having been written.
        auto bytes = *built.value;
        dialogs->chooseSaveLocation(kSaveBackupTitle, suggested, [bytes, finish](std::optional<std::filesystem::path> path) {
          if (!path) {
            (*finish)({.value = false, .error = nullptr});
            return;
          }
          // Writing includes a sync that may take long, so it goes to a worker again and does not
          // hold up the main loop.
          runInBackground<bool>(
              [bytes, path = *path] {
                writeFileReplacing(path, *bytes);
                return true;
              },
              [finish](BackgroundResult<bool> written) { (*finish)(std::move(written)); });
        });
      });
}

}  // namespace klemvora
