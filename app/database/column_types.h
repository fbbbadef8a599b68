#pragma once

// How each value type of a column is stored, read back, written into DDL and
// shown in a string form. One specialisation per type keeps the mapping of a
// row free of variants and maps: a column reads straight from the statement.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "database/values.h"

namespace klemvora {

enum class SqlKind { kText, kInteger, kBigInteger, kBoolean, kDateTime, kBytes };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct UnwrapHelper {
  using type = T;
};
template <class T>
struct UnwrapHelper<std::optional<T>> {
  using type = T;
};
template <class T>
using Unwrapped = typename UnwrapHelper<T>::type;

// Readers assume a non-NULL value; the column checks NULL first.
template <class T>
struct ColumnType;

template <>
struct ColumnType<std::string> {
  static constexpr SqlKind kKind = SqlKind::kText;
  static constexpr const char* kSqlType = "TEXT";
  // Any stored value reads as its text form.
  static std::string read(sqlite3_stmt* s, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
  }
  // The bound text must live until the statement is reset (copy = true copies).
  static int bind(sqlite3_stmt* s, int i, const std::string& v, bool copy) {
    return sqlite3_bind_text64(s, i, v.data(), v.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
  }
  static std::string literal(const std::string& v);
  static void print(std::string& out, const std::string& v) { out += v; }
  static SqlValue toSqlValue(const std::string& v) { return SqlValue(v); }
};

template <>
struct ColumnType<std::int64_t> {
  static constexpr SqlKind kKind = SqlKind::kInteger;
  static constexpr const char* kSqlType = "INTEGER";
  // REAL is cut toward zero; TEXT is parsed (a text that is no integer is an error).
  static std::int64_t read(sqlite3_stmt* s, int i);
  static int bind(sqlite3_stmt* s, int i, std::int64_t v, bool) { return sqlite3_bind_int64(s, i, v); }
  static std::string literal(std::int64_t v) { return std::to_string(v); }
  static void print(std::string& out, std::int64_t v) { out += std::to_string(v); }
  static SqlValue toSqlValue(std::int64_t v) { return SqlValue(v); }
};

template <>
struct ColumnType<BigInt> {
  static constexpr SqlKind kKind = SqlKind::kBigInteger;
  static constexpr const char* kSqlType = "INTEGER";
  static BigInt read(sqlite3_stmt* s, int i);
  // Range is checked before any statement is prepared (see Table::checkRanges).
  static int bind(sqlite3_stmt* s, int i, BigInt v, bool) { return sqlite3_bind_int64(s, i, v.toInt64()); }
  static std::string literal(BigInt v) { return v.toString(); }
  static void print(std::string& out, BigInt v) { out += v.toString(); }
  static SqlValue toSqlValue(BigInt v) { return SqlValue(v); }
};

template <>
struct ColumnType<bool> {
  static constexpr SqlKind kKind = SqlKind::kBoolean;
  static constexpr const char* kSqlType = "INTEGER";
  static bool read(sqlite3_stmt* s, int i) { return sqlite3_column_int64(s, i) != 0; }
  static int bind(sqlite3_stmt* s, int i, bool v, bool) { return sqlite3_bind_int(s, i, v ? 1 : 0); }
  static std::string literal(bool v) { return v ? "1" : "0"; }
  static void print(std::string& out, bool v) { out += v ? "true" : "false"; }
  static SqlValue toSqlValue(bool v) { return SqlValue(v); }
};

template <>
struct ColumnType<DateTime> {
  static constexpr SqlKind kKind = SqlKind::kDateTime;
  static constexpr const char* kSqlType = "INTEGER";
  static DateTime read(sqlite3_stmt* s, int i) {
    return DateTime(std::chrono::seconds(ColumnType<std::int64_t>::read(s, i)));
  }
  static int bind(sqlite3_stmt* s, int i, DateTime v, bool) {
    return sqlite3_bind_int64(s, i, v.time_since_epoch().count());
  }
  static std::string literal(DateTime v) { return std::to_string(v.time_since_epoch().count()); }
  // Local time, "yyyy-MM-dd HH:mm:ss".
  static void print(std::string& out, DateTime v);
  static SqlValue toSqlValue(DateTime v) { return SqlValue(v); }
};

template <>
struct ColumnType<Bytes> {
  static constexpr SqlKind kKind = SqlKind::kBytes;
  static constexpr const char* kSqlType = "BLOB";
  static Bytes read(sqlite3_stmt* s, int i) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
    return Bytes(data, data + sqlite3_column_bytes(s, i));
  }
  static int bind(sqlite3_stmt* s, int i, const Bytes& v, bool copy) {
    return sqlite3_bind_blob64(s, i, v.data(), v.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
  }
  static std::string literal(const Bytes& v);
  static void print(std::string& out, const Bytes& v);
  static SqlValue toSqlValue(const Bytes& v) { return SqlValue(v); }
};

}  // namespace klemvora
