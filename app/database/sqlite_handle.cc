/*
 * Turns sqlite3 result codes into DatabaseError, owns connections and prepared statements, and
 * quotes or scrubs SQL text. The DatabaseErrors raised here go through throwDatabaseError, which
 * scrubs the message before it leaves. A Statement is compiled once, then bound, stepped until
 * step() returns false, and cleared before its next run. It only borrows its sqlite3*, so the
 * connection has to stay open while the statement is in use.
 */
#include "database/sqlite_handle.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "platform/errors.h"

namespace klemvora {

namespace {

[[noreturn]] void throwDatabaseError(sqlite3* db, int rc, bool secret) {
  // Read from the connection's latest error, so no other sqlite3 call that sets the error may come
  // between the failure and this line.
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  std::string message = secret || db == nullptr ? sqlite3_errstr(rc) : sqlite3_errmsg(db);
  // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19, SQLITE_CONSTRAINT.
  throw DatabaseError(rc & 0xFF, extended, scrubKeyStatements(std::move(message)));
}

}  // namespace

void checkSqlite(sqlite3* db, int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  throwDatabaseError(db, rc, false);
}

void checkSqliteSecret(sqlite3* db, int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  throwDatabaseError(db, rc, true);
}

std::string quoteSqlText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (const char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string quoteSqlIdentifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string scrubKeyStatements(std::string message) {
  // Case-insensitive search for "pragma", then optional blanks, then key/rekey.
  std::string lower(message.size(), '\0');
  // The lowered copy has the same length byte for byte, so an offset found in it cuts `message` at
  // the same place.
  std::transform(message.begin(), message.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t from = 0;
  while ((from = lower.find("pragma", from)) != std::string::npos) {
    std::size_t i = from + 6;
    while (i < lower.size() && std::isspace(static_cast<unsigned char>(lower[i]))) ++i;
    // A schema prefix such as main. may stand before the pragma name.
    const std::size_t dot = lower.find('.', i);
    if (dot != std::string::npos && dot < lower.find_first_of(" =(;", i)) i = dot + 1;
    const auto names = {std::string_view("key"), std::string_view("rekey"), std::string_view("hexkey"),
                        std::string_view("hexrekey")};
    // Matches by prefix, so a longer name that begins with "key" is cut too; "foreign_keys" is
    // not, as it begins with "for".
    if (std::any_of(names.begin(), names.end(),
                    [&](std::string_view name) { return std::string_view(lower).substr(i, name.size()) == name; })) {
      // Everything after the pragma can be key material: cut the rest.
      return message.substr(0, from) + "[key statement removed]";
    }
    from = i;
  }
  return message;
}

SqliteHandle& SqliteHandle::operator=(SqliteHandle&& other) noexcept {
  // Without this test, assigning a handle to itself would close its own connection.
  if (this != &other) {
    reset();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

void SqliteHandle::reset() noexcept {
  if (db_ == nullptr) return;
  if (const int rc = sqlite3_close(db_); rc != SQLITE_OK) {
    // Statements still open: close when the last one goes, rather than leak.
    g_warning("sqlite3_close failed (%s); closing when the last statement is finalized", sqlite3_errstr(rc));
    // sqlite3_close left the connection open when it refused, so db_ is still valid here.
    sqlite3_close_v2(db_);
  }
  db_ = nullptr;
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    // The destructor does not run when a constructor throws, so the statement is released here.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    checkSqlite(db, rc);
  }
  // Blank or comment-only SQL compiles without an error but yields no statement.
  if (stmt_ == nullptr) throw StateError("Пустой SQL-запрос");
}

// SQLite refuses to bind to a statement that has been stepped and not reset, so call clear()
// between runs.
void Statement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          rc = sqlite3_bind_null(stmt_, index);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          rc = sqlite3_bind_int64(stmt_, index, v);
        } else if constexpr (std::is_same_v<V, double>) {
          rc = sqlite3_bind_double(stmt_, index, v);
        } else if constexpr (std::is_same_v<V, std::string>) {
          rc = sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
          rc = sqlite3_bind_blob64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT);
        }
      },
      value.storage());
  checkSqlite(db_, rc);
}

void Statement::bindAll(const SqlParams& params, int firstIndex) {
  // Three params with firstIndex 2 fill slots 2, 3 and 4.
  for (std::size_t i = 0; i < params.size(); ++i) bind(firstIndex + static_cast<int>(i), params[i]);
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  checkSqlite(db_, rc);
  return false;
}

void Statement::clear() noexcept {
  // Returns the error of the last step again; step() has already thrown it. A reset keeps the
  // bindings, hence the second call.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// Each statement runs to its end before the next is compiled, so a later one can use a table made
// by an earlier one. An error stops the rest, but does not by itself undo what has already run.
void executeSql(sqlite3* db, std::string_view sql) {
  std::string_view rest = sql;
  while (!rest.empty()) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &raw, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(raw);
      checkSqlite(db, rc);
    }
    rest.remove_prefix(static_cast<std::size_t>(tail - rest.data()));
    if (raw == nullptr) continue;  // blank or comment
    int stepRc;
    while ((stepRc = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    if (stepRc != SQLITE_DONE) {
      // Read SQLite's message before the statement goes.
      try {
        checkSqlite(db, stepRc);
      } catch (...) {
        sqlite3_finalize(raw);
        throw;
      }
    }
    sqlite3_finalize(raw);
  }
}

}  // namespace klemvora
