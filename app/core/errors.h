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
  DatabaseError(int code, int extended_code, std::string message)
      : AppError(message), code_(code), extended_code_(extended_code), sqlite_message_(std::move(message)) {}

  [[nodiscard]] int code() const noexcept { return code_; }
  [[nodiscard]] int extended_code() const noexcept { return extended_code_; }
  [[nodiscard]] const std::string& sqlite_message() const noexcept { return sqlite_message_; }

 private:
  int code_;
  int extended_code_;
  std::string sqlite_message_;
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

// The desktop's secret store refused or could not be reached.
class SecureStoreError : public AppError {
 public:
  SecureStoreError(std::string code, const std::string& message) : AppError(message), code_(std::move(code)) {}
  [[nodiscard]] const std::string& code() const noexcept { return code_; }

 private:
  std::string code_;
};

}  // namespace klemvora
