#include "features/organizations/data/services/untrusted_database.h"

#include <algorithm>
#include <limits>
#include <string>

#include "features/organizations/data/services/backup_format.h"
#include "platform/errors.h"

namespace klemvora {

SqliteHandle openUntrustedCopy(std::span<const std::uint8_t> bytes) {
  if (!backup_format::looksLikeSqlite(bytes)) throw InvalidDataError("Резервная копия не содержит базу данных");
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
  SqliteHandle db(raw);
  checkSqlite(raw, rc);
  checkSqlite(raw, sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr));
  checkSqlite(raw, sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr));
  // No value in a sound file is longer than the file: a record that claims
  // more (its overflow pages running in a circle) is refused at once instead
  // of being read, page after page, for seconds.
  (void)sqlite3_limit(raw, SQLITE_LIMIT_LENGTH,
                      static_cast<int>(std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max())));
  // Read-only and not freed by SQLite: the bytes stay the caller's.
  checkSqlite(raw, sqlite3_deserialize(raw, "main", const_cast<unsigned char*>(bytes.data()),
                                       static_cast<sqlite3_int64>(bytes.size()),
                                       static_cast<sqlite3_int64>(bytes.size()), SQLITE_DESERIALIZE_READONLY));
  return db;
}

void checkUntrustedCopy(sqlite3* db) {
  {
    Statement check(db, "PRAGMA quick_check;");
    std::string first;
    int rows = 0;
    while (check.step()) {
      if (rows++ == 0) {
        const unsigned char* text = sqlite3_column_text(check.get(), 0);
        first = text != nullptr ? reinterpret_cast<const char*>(text) : "";
      }
    }
    if (rows != 1 || first != "ok") throw InvalidDataError("Резервная копия повреждена");
  }
  Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'organization_metas';");
  if (!table.step()) throw InvalidDataError("В резервной копии нет данных организации");
}

int userVersionOf(sqlite3* db) {
  Statement version(db, "PRAGMA user_version;");
  return version.step() ? sqlite3_column_int(version.get(), 0) : 0;
}

}  // namespace klemvora
