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
//
// The same folding, as text, is
//
//   fold_case(text)
//
// (NULL for NULL). The students table keeps each name folded by it, so a
// name search compares already folded text instead of folding every name on
// every keystroke; foldCase folds the query the same way.

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace klemvora {

// Adds like_folded and fold_case to the connection; throws DatabaseError when
// SQLite refuses.
void registerUnicodeLike(sqlite3* db);

// `utf8` with every character folded to lower case as like_folded folds it;
// an ill-formed byte becomes U+FFFD, so the result is always well-formed.
[[nodiscard]] std::string foldCase(std::string_view utf8);

}  // namespace klemvora
