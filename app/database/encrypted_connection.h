#pragma once

// A connection to one encrypted database file that opens itself on its first
// statement. Making a database object must never touch the disk (start-up
// builds the system database before anything is read), and every file must be
// keyed before its first page is read.

#include <sqlite3.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database/sqlite_handle.h"

namespace klemvora {

// Whether opening may make a new, empty file and give it the schema. Only a
// file the application has just made (or the empty system database of an
// interrupted first start) may: a registered file that comes up empty or
// without schema is damaged, and filling it would hide that.
enum class FileCreation { kMayCreate, kMustExist };

class EncryptedConnection {
 public:
  // Runs on the freshly keyed connection, before the statement that caused the
  // opening: the database's schema step. A failure here is kept (see handle()).
  using OpeningStep = std::function<void(sqlite3*)>;

  EncryptedConnection(std::filesystem::path folder, std::string stem, std::string key,
                      FileCreation creation = FileCreation::kMayCreate);
  ~EncryptedConnection();
  EncryptedConnection(const EncryptedConnection&) = delete;
  EncryptedConnection& operator=(const EncryptedConnection&) = delete;

  void setOpeningStep(OpeningStep step) { openingStep_ = std::move(step); }

  // The open connection, opening it first if needed. Throws:
  //  - StateError after close(), or for an empty key, or a library without the
  //    cipher extension (tried again on the next call);
  //  - the error of a failed opening after the key was given (a wrong key
  //    fails with SQLITE_NOTADB); that failure is kept and thrown again on
  //    every later call, so a wrong key never gets a second, different answer.
  // Calls made by the opening step itself get the connection being opened.
  [[nodiscard]] sqlite3* handle();

  // Opens the connection on a worker thread, so that the key derivation,
  // slow by design, runs while the caller goes on. Until the worker ends,
  // handle() and close() wait for it. `onDone` then runs on the main loop,
  // whether the opening worked or failed. Starts nothing unless the connection
  // is unopened and no opening was started before; `onDone` runs either way,
  // once that worker has ended. May be called from any thread; the object then
  // passes to the main thread through a lock (the worker is joined there).
  void openInBackground(std::function<void()> onDone);
  // From openInBackground() until its worker has ended.
  [[nodiscard]] bool isOpeningInBackground() const { return background_; }
  // Returns once no opening runs on a worker thread.
  void waitForBackgroundOpening() noexcept;

  [[nodiscard]] bool isOpen() const { return state_ == State::kOpen; }
  [[nodiscard]] bool isClosed() const { return state_ == State::kClosed; }
  [[nodiscard]] std::filesystem::path path() const;
  // The key this connection was made with; for the backup service only.
  [[nodiscard]] const std::string& key() const { return key_; }
  // With kMustExist a missing file fails the opening (SQLITE_CANTOPEN) and
  // the database's schema step refuses a file without schema.
  [[nodiscard]] FileCreation creation() const { return creation_; }

  // Ends the connection for good. Never throws.
  void close() noexcept;

 private:
  enum class State { kNotOpened, kOpening, kOpen, kFailed, kClosed };

  void open();
  void openOnWorker();

  std::filesystem::path folder_;
  std::string stem_;
  std::string key_;
  FileCreation creation_;
  OpeningStep openingStep_;
  // Held by whoever opens or uses the connection, so a caller waits for an
  // opening in progress on the worker. Recursive: the opening step's own
  // statements come back through handle().
  std::recursive_mutex mutex_;
  SqliteHandle db_;
  std::atomic<State> state_ = State::kNotOpened;
  std::exception_ptr failure_;
  std::thread opener_;
  // Guards background_'s changes and onDone_, so that a caller either starts
  // the worker, or is heard back by the one running, or finds it ended.
  std::mutex doneMutex_;
  std::vector<std::function<void()>> onDone_;
  std::atomic<bool> background_ = false;
};

// The message of the state error when the SQLite library cannot encrypt.
inline constexpr const char* kNoCipherMessage = "Библиотека sqlite3 собрана без поддержки sqlite3_multiple_ciphers!";

// A lazily opened connection to "<stem>.sqlite" in the application-support
// folder (or in `folder`), keyed with `key`. Nothing is touched until the
// first statement.
[[nodiscard]] std::unique_ptr<EncryptedConnection> openEncryptedDatabase(std::string stem, std::string key);
[[nodiscard]] std::unique_ptr<EncryptedConnection> openEncryptedDatabase(
    std::filesystem::path folder, std::string stem, std::string key,
    FileCreation creation = FileCreation::kMayCreate);

// "PRAGMA key = '<key>';" with the key's quotes doubled. The result is key
// material: never log it. `pragma` is "key" or "rekey".
[[nodiscard]] std::string keyStatement(std::string_view pragma, std::string_view key);

// Runs a key statement; an error carries no text of the statement.
void runKeyStatement(sqlite3* db, std::string_view pragma, std::string_view key);

// Keys `db`, just opened on `file`, with `key`, as "PRAGMA key" does. For a
// file that already has its salt, the key is derived here and handed to the
// cipher ready-made, which is the same key in less time.
void keyFile(sqlite3* db, const std::filesystem::path& file, const std::string& key);

}  // namespace klemvora
