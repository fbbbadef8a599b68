#pragma once

// The program's files read as an outside tool would, never through its own
// code: the system key from the desktop's secret store, where the program
// keeps it; each organization's key and file name from the system database;
// then any SELECT on an organization's file through the sqlite3 C API. The
// program may hold the files open meanwhile: every read opens, reads and
// closes again.

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "system_key_entry.h"

namespace klemvora::testing {

// One result row, each value as text; NULL reads "NULL".
using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// Rows as a table, for failure messages.
inline std::string describeRows(const Rows& rows) {
  std::string text;
  for (const Row& row : rows) {
    text += "  |";
    for (const std::string& value : row) text += " " + value + " |";
    text += "\n";
  }
  return text.empty() ? "  (no rows)\n" : text;
}

struct OrganizationFile {
  std::string id;
  std::filesystem::path file;
  std::string key;
};

class TenantFiles {
 public:
  // The secret store entry and attribute under which the program keeps the
  // system database's key.
  static constexpr const char* kSystemKeyEntry = KV_SYSTEM_KEY_ENTRY;

  // `dataHome` is the program's XDG_DATA_HOME.
  explicit TenantFiles(const std::string& dataHome) : folder_(std::filesystem::path(dataHome) / KV_APP_ID) {}

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

  // The system key as the program stored it, or none.
  static std::optional<std::string> systemKey() {
    static const SecretSchema schema = [] {
      SecretSchema value{};
      value.name = KV_APP_ID ".SecureKeyStore";
      value.flags = SECRET_SCHEMA_NONE;
      value.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
      return value;
    }();
    GError* error = nullptr;
    gchar* key = secret_password_lookup_sync(&schema, nullptr, &error, "key", kSystemKeyEntry, nullptr);
    if (error != nullptr) {
      ADD_FAILURE() << "the secret store did not answer: " << error->message;
      g_error_free(error);
      return std::nullopt;
    }
    if (key == nullptr) return std::nullopt;
    std::string value = key;
    secret_password_free(key);
    return value;
  }

  // Runs `sql` on the encrypted file `file`, keyed with `key`; a failure is
  // a test failure and gives no rows.
  static Rows query(const std::filesystem::path& file, const std::string& key, const std::string& sql) {
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db);
      sqlite3_close(db);
      return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    std::string pragma = "PRAGMA key = '";
    for (const char c : key) pragma += c == '\'' ? std::string("''") : std::string(1, c);
    pragma += "';";
    char* message = nullptr;
    if (sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << "cannot key " << file << ": " << (message != nullptr ? message : "");
      sqlite3_free(message);
      sqlite3_close(db);
      return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot read " << file << " with " << sql << ": " << sqlite3_errmsg(db);
      sqlite3_close(db);
      return rows;
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) ADD_FAILURE() << "reading " << file << " failed: " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }

  // Rows of the system database.
  [[nodiscard]] Rows system(const std::string& sql) const {
    const std::optional<std::string> key = systemKey();
    if (!key) {
      ADD_FAILURE() << "the secret store holds no system key";
      return {};
    }
    return query(folder_ / "system_db.sqlite", *key, sql);
  }

  // The organization named `name`, as the system database lists it. Kept
  // while its file is there: one organization's key and file never change,
  // and another one of the same name has a file of its own.
  [[nodiscard]] std::optional<OrganizationFile> organization(const std::string& name) const {
    if (const auto kept = known_.find(name); kept != known_.end() && std::filesystem::exists(kept->second.file)) {
      return kept->second;
    }
    std::optional<OrganizationFile> found = lookUp(name);
    if (found) known_[name] = *found;
    return found;
  }

  [[nodiscard]] std::optional<OrganizationFile> lookUp(const std::string& name) const {
    std::string quoted;
    for (const char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const Rows rows = system("SELECT id, db_file_name, encryption_key FROM system_organizations WHERE name = '" +
                             quoted + "'");
    if (rows.size() != 1) return std::nullopt;
    return OrganizationFile{rows[0][0], folder_ / rows[0][1], rows[0][2]};
  }

  // Rows of the organization named `name`.
  [[nodiscard]] Rows tenant(const std::string& name, const std::string& sql) const {
    const std::optional<OrganizationFile> found = organization(name);
    if (!found) {
      ADD_FAILURE() << "the system database lists no organization " << name;
      return {};
    }
    return query(found->file, found->key, sql);
  }

 private:
  std::filesystem::path folder_;
  mutable std::map<std::string, OrganizationFile> known_;
};

}  // namespace klemvora::testing
