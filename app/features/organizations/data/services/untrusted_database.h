#pragma once

// A database file that came from outside (a backup), read in memory only.

#include <sqlite3.h>

#include <cstdint>
#include <span>

#include "database/sqlite_handle.h"

namespace klemvora {

// A read-only connection over `bytes`, which must outlive it; nothing is
// written to disk. It runs in SQLite's defensive mode and does not trust the
// file's schema (no functions with side effects from views or triggers).
// The connection accepts URI file names, so VACUUM INTO can name a keyed
// target. Throws DatabaseError.
[[nodiscard]] SqliteHandle openUntrustedCopy(std::span<const std::uint8_t> bytes);

// Throws InvalidDataError unless `PRAGMA quick_check` finds the file sound
// and it has a table `organization_metas`.
void checkUntrustedCopy(sqlite3* db);

// PRAGMA user_version.
[[nodiscard]] int userVersionOf(sqlite3* db);

}  // namespace klemvora
