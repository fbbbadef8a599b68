#pragma once

// LIKE that ignores case in every alphabet. SQLite's own LIKE folds only
// A-Z, so "иван" would not find "Иван" in a Russian register. Registered on
// a connection as
//
//   like_folded(pattern, text)
//
// which is 1 when `text` matches `pattern` with both folded to lower case by
// Unicode rules: "%" stands for any run of characters, "_" for any one
// character, and there is no escape character (as with LIKE without ESCAPE).
// NULL in either argument gives NULL.

#include <sqlite3.h>

namespace klemvora {

// Adds like_folded to the connection; throws DatabaseError when SQLite refuses.
void registerUnicodeLike(sqlite3* db);

}  // namespace klemvora
