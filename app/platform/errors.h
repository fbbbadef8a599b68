#pragma once

// The application's error types. Repositories and services throw them;
// controllers and dialogs catch them at the boundary and show a Russian message.
// Everything derives from AppError, so one catch can take any failure of ours
// while still letting a caller tell a database failure from bad input.

#include <stdexcept>
#include <string>
#include <utility>

namespace klemvora {

class AppError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure reported by SQLite: its primary and extended result codes and
// SQLite's own message. The message never holds the text of a key statement.
class DatabaseError : public AppError {
 public:
  DatabaseError(int code, int extendedCode, std::string message)
      : AppError(message), code_(code), extendedCode_(extendedCode), sqliteMessage_(std::move(message)) {}

  [[nodiscard]] int code() const noexcept { return code_; }
  [[nodiscard]] int extendedCode() const noexcept { return extendedCode_; }
  [[nodiscard]] const std::string& sqliteMessage() const noexcept { return sqliteMessage_; }

 private:
  int code_;
  int extendedCode_;
  std::string sqliteMessage_;
};

// Data that must not be stored or cannot be read as its type: a partial row
// that fails its integrity test, a number outside the stored range, a NULL
// where the schema promises a value.
class InvalidDataError : public AppError {
 public:
  using AppError::AppError;
};

// An operation asked of an object in the wrong state: a closed database, a
// library without encryption, a key that must not be used.
class StateError : public AppError {
 public:
  using AppError::AppError;
};

// A database file that is there but is not what it must be: empty, without
// our schema, or the empty registry beside organization files. Its bytes are
// left as they are; the message says which file and what to do.
class DamagedFileError : public StateError {
 public:
  using StateError::StateError;
};

// The desktop's secret store refused or could not be reached.
class SecureStoreError : public AppError {
 public:
  SecureStoreError(std::string code, const std::string& message) : AppError(message), code_(std::move(code)) {}
  [[nodiscard]] const std::string& code() const noexcept { return code_; }

 private:
  std::string code_;
};

}  // namespace klemvora
