#pragma once

// Thin RAII over the sqlite3 C API: one owner per sqlite3* and sqlite3_stmt*,
// and one place where a result code becomes a typed error.

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "database/values.h"
#include "platform/str_cat.h"

namespace klemvora {

// Throws DatabaseError for every code other than SQLITE_OK, SQLITE_ROW and
// SQLITE_DONE, with the extended code and SQLite's message of `db` (or the
// generic text of the code when there is no connection).
void checkSqlite(sqlite3* db, int rc);

// Same, for a statement whose text must not leak (key statements): the error
// carries only SQLite's generic text of the code, never the statement's text
// or a message that could quote it.
void checkSqliteSecret(sqlite3* db, int rc);

// The text as an SQL string literal: in single quotes, each inner quote doubled.
[[nodiscard]] std::string quoteSqlText(std::string_view text);
// The identifier in double quotes, each inner double quote doubled.
[[nodiscard]] std::string quoteSqlIdentifier(std::string_view name);

// Replaces the text of any key statement inside `message` ("PRAGMA key",
// "PRAGMA rekey" and what follows) so that it can be logged.
[[nodiscard]] std::string scrubKeyStatements(std::string message);

// An owned sqlite3*. Closing never throws: a failed close leaves nothing we
// could repair, so it is logged.
class SqliteHandle {
 public:
  SqliteHandle() = default;
  explicit SqliteHandle(sqlite3* db) : db_(db) {}
  SqliteHandle(SqliteHandle&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  SqliteHandle& operator=(SqliteHandle&& other) noexcept;
  SqliteHandle(const SqliteHandle&) = delete;
  SqliteHandle& operator=(const SqliteHandle&) = delete;
  ~SqliteHandle() { reset(); }

  [[nodiscard]] sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  void reset() noexcept;

 private:
  sqlite3* db_ = nullptr;
};

// An owned prepared statement.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  [[nodiscard]] sqlite3_stmt* get() const { return stmt_; }
  [[nodiscard]] sqlite3* db() const { return db_; }

  // Binds 1-based; text and bytes are copied.
  void bind(int index, const SqlValue& value);
  // Binds the params in order, the first one at `firstIndex`.
  void bindAll(const SqlParams& params, int firstIndex = 1);
  // True while a row is ready; false when the statement is done.
  [[nodiscard]] bool step();
  // Ready for another run: reset, bindings cleared. Never throws.
  void clear() noexcept;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs statements that return nothing of interest (rows are stepped over).
void executeSql(sqlite3* db, std::string_view sql);

}  // namespace klemvora
