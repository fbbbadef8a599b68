#pragma once

// A connection to one encrypted database file that opens itself on its first
// statement. Making a database object must never touch the disk (start-up
// builds the system database before anything is read), and every file must be
// keyed before its first page is read.

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "database/sqlite_handle.h"

namespace klemvora {

class EncryptedConnection {
 public:
  // Runs on the freshly keyed connection, before the statement that caused the
  // opening: the database's schema step. A failure here is kept (see handle()).
  using OpeningStep = std::function<void(sqlite3*)>;

  EncryptedConnection(std::filesystem::path folder, std::string stem, std::string key);
  ~EncryptedConnection();
  EncryptedConnection(const EncryptedConnection&) = delete;
  EncryptedConnection& operator=(const EncryptedConnection&) = delete;

  void setOpeningStep(OpeningStep step) { opening_step_ = std::move(step); }

  // The open connection, opening it first if needed. Throws:
  //  - StateError after close(), or for an empty key, or a library without the
  //    cipher extension (tried again on the next call);
  //  - the error of a failed opening after the key was given (a wrong key
  //    fails with SQLITE_NOTADB); that failure is kept and thrown again on
  //    every later call, so a wrong key never gets a second, different answer.
  // Calls made by the opening step itself get the connection being opened.
  [[nodiscard]] sqlite3* handle();

  [[nodiscard]] bool isOpen() const { return state_ == State::kOpen; }
  [[nodiscard]] bool isClosed() const { return state_ == State::kClosed; }
  [[nodiscard]] std::filesystem::path path() const;
  // The key this connection was made with; for the backup service only.
  [[nodiscard]] const std::string& key() const { return key_; }

  // Ends the connection for good. Never throws.
  void close() noexcept;

 private:
  enum class State { kNotOpened, kOpening, kOpen, kFailed, kClosed };

  void open();

  std::filesystem::path folder_;
  std::string stem_;
  std::string key_;
  OpeningStep opening_step_;
  SqliteHandle db_;
  State state_ = State::kNotOpened;
  std::exception_ptr failure_;
};

// The message of the state error when the SQLite library cannot encrypt.
inline constexpr const char* kNoCipherMessage = "Библиотека sqlite3 собрана без поддержки sqlite3_multiple_ciphers!";

// A lazily opened connection to "<stem>.sqlite" in the application-support
// folder (or in `folder`), keyed with `key`. Nothing is touched until the
// first statement.
[[nodiscard]] std::unique_ptr<EncryptedConnection> openEncryptedDatabase(std::string stem, std::string key);
[[nodiscard]] std::unique_ptr<EncryptedConnection> openEncryptedDatabase(std::filesystem::path folder,
                                                                         std::string stem, std::string key);

// "PRAGMA key = '<key>';" with the key's quotes doubled. The result is key
// material: never log it. `pragma` is "key" or "rekey".
[[nodiscard]] std::string keyStatement(std::string_view pragma, std::string_view key);

// Runs a key statement; an error carries no text of the statement.
void runKeyStatement(sqlite3* db, std::string_view pragma, std::string_view key);

}  // namespace klemvora
