#include "database/encrypted_connection.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <nettle/pbkdf2.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <system_error>

#include "database/data_folder.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/scheduling.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}


void makeFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  prepareDataFolder(folder);
}

// How the cipher lays a file out: ChaCha20 with the file's salt in its first
// 16 bytes, and a 32-byte key derived from the passphrase and that salt with
// PBKDF2-HMAC-SHA256.
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;
// A key given in this form is taken by the cipher as the derived key itself.
constexpr std::string_view kRawKeyPrefix = "raw:";

// The rounds the cipher would run to derive this connection's key, or none
// when the connection's cipher settings are not the layout above.
std::optional<unsigned> derivationRounds(sqlite3* db) {
  const int chacha20 = sqlite3mc_cipher_index("chacha20");
  if (chacha20 <= 0 || sqlite3mc_config(db, "cipher", -1) != chacha20) return std::nullopt;
  // The legacy format derives with rounds of its own, and a plain-text
  // header moves the salt.
  if (sqlite3mc_config_cipher(db, "chacha20", "legacy", -1) != 0) return std::nullopt;
  if (sqlite3mc_config_cipher(db, "chacha20", "plaintext_header_size", -1) != 0) return std::nullopt;
  const int rounds = sqlite3mc_config_cipher(db, "chacha20", "kdf_iter", -1);
  if (rounds <= 0) return std::nullopt;
  return static_cast<unsigned>(rounds);
}

// The salt at the start of the file, as the cipher reads it; none for a file
// that is missing or shorter (the cipher then draws a new salt).
std::optional<std::array<std::uint8_t, kSaltBytes>> readSalt(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<std::uint8_t, kSaltBytes> salt{};
  ssize_t n = 0;
  do {
    n = ::pread(fd, salt.data(), salt.size(), 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n != static_cast<ssize_t>(salt.size())) return std::nullopt;
  return salt;
}

}  // namespace

std::string keyStatement(std::string_view pragma, std::string_view key) {
  std::string sql = "PRAGMA ";
  sql += pragma;
  sql += " = ";
  sql += quoteSqlText(key);
  sql += ";";
  return sql;
}

void runKeyStatement(sqlite3* db, std::string_view pragma, std::string_view key) {
  // Key material leaves memory once the statement has run.
  std::string sql = keyStatement(pragma, key);
  const WipeOnExit wipeSql(sql);
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc == SQLITE_OK && raw != nullptr) {
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    }
  }
  sqlite3_finalize(raw);
  checkSqliteSecret(db, rc);
}

void keyFile(sqlite3* db, const std::filesystem::path& file, const std::string& key) {
  std::optional<unsigned> rounds;
  if (key.compare(0, kRawKeyPrefix.size(), kRawKeyPrefix) != 0) rounds = derivationRounds(db);
  const auto salt = rounds ? readSalt(file) : std::nullopt;
  if (!salt) return runKeyStatement(db, "key", key);

  // The cipher's own derivation is portable C, about 23 ms an opening on a
  // current processor (storage_bench's Open); nettle's uses the processor's
  // SHA instructions where it has them, about 9 ms, and gives the same key.
  // Start-up waits for the system database's, and opening an organization
  // for its own.
  std::array<std::uint8_t, kKeyBytes> derived{};
  const WipeOnExit wipeDerived(derived);
  pbkdf2_hmac_sha256(key.size(), reinterpret_cast<const std::uint8_t*>(key.data()), *rounds, salt->size(),
                     salt->data(), derived.size(), derived.data());
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string raw(kRawKeyPrefix);
  const WipeOnExit wipeRaw(raw);
  raw.reserve(kRawKeyPrefix.size() + 2 * derived.size());
  for (const std::uint8_t byte : derived) {
    raw += kHexDigits[byte >> 4];
    raw += kHexDigits[byte & 0x0F];
  }
  runKeyStatement(db, "key", raw);
}

EncryptedConnection::EncryptedConnection(std::filesystem::path folder, std::string stem, std::string key,
                                         FileCreation creation)
    : folder_(std::move(folder)), stem_(std::move(stem)), key_(std::move(key)), creation_(creation) {}

EncryptedConnection::~EncryptedConnection() {
  close();
  wipe(key_);
}

std::filesystem::path EncryptedConnection::path() const { return folder_ / (stem_ + ".sqlite"); }

sqlite3* EncryptedConnection::handle() {
  std::lock_guard lock(mutex_);
  switch (state_) {
    case State::kOpen:
    case State::kOpening:  // the opening step's own statements
      return db_.get();
    case State::kClosed:
      throw StateError("База данных закрыта: соединение нельзя открыть снова");
    case State::kFailed:
      std::rethrow_exception(failure_);
    case State::kNotOpened:
      break;
  }
  open();
  return db_.get();
}

void EncryptedConnection::open() {
  // An empty key would make the cipher library write a plain file.
  if (isBlank(key_)) throw StateError("Пустой ключ шифрования: база данных не открыта");

  const bool mayCreate = creation_ == FileCreation::kMayCreate;
  if (mayCreate) makeFolder(folder_);
  const std::string file = path().string();
  sqlite3* raw = nullptr;
  // No mutex of SQLite's own around every call on the connection: one thread
  // at a time uses it (the opening worker, joined or waited for through
  // handle(), then the main thread), and a lock taken on every step, bind and
  // column read is a good part of a small query's cost.
  const int rc = sqlite3_open_v2(file.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mayCreate ? SQLITE_OPEN_CREATE : 0),
                                 nullptr);
  SqliteHandle db(raw);
  checkSqlite(raw, rc);

  // Refuse to go on with a library that would silently store plain text.
  bool hasCipher = false;
  {
    Statement cipher(db.get(), "PRAGMA cipher;");
    hasCipher = cipher.step();
  }
  if (!hasCipher) throw StateError(kNoCipherMessage);

  state_ = State::kOpening;
  db_ = std::move(db);
  try {
    keyFile(db_.get(), file, key_);
    if (openingStep_) openingStep_(db_.get());
    state_ = State::kOpen;
  } catch (...) {
    // Keyed and failed: keep the failure, so a wrong key answers the same way
    // every time and the file is not touched again through this object.
    failure_ = std::current_exception();
    state_ = State::kFailed;
    db_.reset();
    throw;
  }
}

void EncryptedConnection::openInBackground(std::function<void()> onDone) {
  std::unique_lock lock(doneMutex_);
  if (background_) {
    // Opening on the worker someone started before: heard back when it ends.
    if (onDone) onDone_.push_back(std::move(onDone));
    return;
  }
  if (opener_.joinable() || state_ != State::kNotOpened) {
    // Opened (or failed) already, or opening: the caller still hears back.
    lock.unlock();
    if (onDone) runSoon(std::move(onDone));
    return;
  }
  if (onDone) onDone_.push_back(std::move(onDone));
  background_ = true;
  try {
    opener_ = std::thread(&EncryptedConnection::openOnWorker, this);
  } catch (const std::system_error& e) {
    // No thread to spare: the first statement opens the file, as without this.
    g_warning("Opening the database in the foreground: %s", e.what());
    background_ = false;
    std::vector<std::function<void()>> done;
    done.swap(onDone_);
    lock.unlock();
    for (auto& callback : done) runSoon(std::move(callback));
  }
}

void EncryptedConnection::openOnWorker() {
  {
    std::lock_guard lock(mutex_);
    // The caller may have needed the connection first and opened it itself.
    if (state_ == State::kNotOpened) {
      try {
        open();
      } catch (...) {
        // Kept for the next handle() call, or met again by it.
      }
    }
  }
  std::vector<std::function<void()>> done;
  {
    std::lock_guard lock(doneMutex_);
    background_ = false;
    done.swap(onDone_);
  }
  for (auto& callback : done) runSoon(std::move(callback));
}

void EncryptedConnection::waitForBackgroundOpening() noexcept {
  if (opener_.joinable() && opener_.get_id() != std::this_thread::get_id()) opener_.join();
}

void EncryptedConnection::close() noexcept {
  waitForBackgroundOpening();
  std::lock_guard lock(mutex_);
  db_.reset();
  state_ = State::kClosed;
}

std::unique_ptr<EncryptedConnection> openEncryptedDatabase(std::string stem, std::string key) {
  return openEncryptedDatabase(applicationSupportDir(), std::move(stem), std::move(key));
}

std::unique_ptr<EncryptedConnection> openEncryptedDatabase(std::filesystem::path folder, std::string stem,
                                                           std::string key, FileCreation creation) {
  return std::make_unique<EncryptedConnection>(std::move(folder), std::move(stem), std::move(key), creation);
}

}  // namespace klemvora
