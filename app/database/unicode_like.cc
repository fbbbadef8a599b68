#include "database/unicode_like.h"

#include <glib.h>

#include <string>

#include "database/sqlite_handle.h"

namespace klemvora {
namespace {

// Decodes one code point of UTF-8 at `p` (before `end`) and folds it to lower
// case. An ill-formed byte reads as U+FFFD and moves one byte on, so matching
// never runs past the text.
char32_t nextFolded(const unsigned char*& p, const unsigned char* end) {
  const unsigned char c = *p;
  if (c < 0x80) {
    ++p;
    return (c >= 'A' && c <= 'Z') ? static_cast<char32_t>(c + ('a' - 'A')) : c;
  }
  // Two-byte letters (Cyrillic, Greek, Latin with marks) are most of what a
  // search scans: decoded here, and the Russian alphabet folded without a
  // table look-up. A search over every student's name spends its time here.
  if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
    const auto decoded = static_cast<char32_t>((c & 0x1F) << 6 | (p[1] & 0x3F));
    p += 2;
    if (decoded >= 0x0410 && decoded <= 0x042F) return decoded + 0x20;  // А..Я
    if (decoded >= 0x0430 && decoded <= 0x045F) return decoded;         // а..я, ѐ..џ
    if (decoded >= 0x0400 && decoded <= 0x040F) return decoded + 0x50;  // Ѐ..Џ, Ё among them
    return g_unichar_tolower(decoded);
  }
  const gunichar decoded = g_utf8_get_char_validated(reinterpret_cast<const gchar*>(p), end - p);
  if (decoded == static_cast<gunichar>(-1) || decoded == static_cast<gunichar>(-2)) {
    ++p;
    return 0xFFFD;
  }
  p = reinterpret_cast<const unsigned char*>(g_utf8_next_char(reinterpret_cast<const gchar*>(p)));
  return g_unichar_tolower(decoded);
}

std::u32string foldAll(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) out.push_back(nextFolded(p, end));
  return out;
}

// Wildcard match of a folded pattern against UTF-8 text folded on the fly.
// On a mismatch after a "%" it retries one character further: linear for
// the usual "%text%" and never worse than pattern × text.
bool matchFolded(const std::u32string& pattern, std::string_view text) {
  thread_local std::u32string folded;
  folded.clear();
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) folded.push_back(nextFolded(p, end));

  std::size_t pi = 0;
  std::size_t ti = 0;
  std::size_t star = std::u32string::npos;
  std::size_t resume = 0;
  while (ti < folded.size()) {
    if (pi < pattern.size() && pattern[pi] == U'%') {
      star = pi++;
      resume = ti;
    } else if (pi < pattern.size() && (pattern[pi] == U'_' || pattern[pi] == folded[ti])) {
      ++pi;
      ++ti;
    } else if (star != std::u32string::npos) {
      pi = star + 1;
      ti = ++resume;
    } else {
      return false;
    }
  }
  while (pi < pattern.size() && pattern[pi] == U'%') ++pi;
  return pi == pattern.size();
}

void appendUtf8(std::string& out, char32_t c) {
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), bytes)));
}

std::string_view textOf(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return {text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

void likeFoldedFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // The pattern is usually one bound parameter for a whole scan: fold it once.
  auto* pattern = static_cast<std::u32string*>(sqlite3_get_auxdata(context, 0));
  if (pattern == nullptr) {
    pattern = new std::u32string(foldAll(textOf(argv[0])));
    sqlite3_set_auxdata(context, 0, pattern, [](void* p) { delete static_cast<std::u32string*>(p); });
    // SQLite may have dropped it at once (it then already called the deleter).
    pattern = static_cast<std::u32string*>(sqlite3_get_auxdata(context, 0));
  }
  const bool matched = pattern != nullptr ? matchFolded(*pattern, textOf(argv[1]))
                                          : matchFolded(foldAll(textOf(argv[0])), textOf(argv[1]));
  sqlite3_result_int(context, matched ? 1 : 0);
}

void foldCaseFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const std::string folded = foldCase(textOf(argv[0]));
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string foldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) appendUtf8(out, nextFolded(p, end));
  return out;
}

void registerUnicodeLike(sqlite3* db) {
  // Innocuous: the schema's triggers call fold_case.
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  checkSqlite(db, sqlite3_create_function_v2(db, "like_folded", 2, kFlags, nullptr, &likeFoldedFunction, nullptr,
                                             nullptr, nullptr));
  checkSqlite(db, sqlite3_create_function_v2(db, "fold_case", 1, kFlags, nullptr, &foldCaseFunction, nullptr,
                                             nullptr, nullptr));
}

}  // namespace klemvora
