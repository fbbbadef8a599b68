#pragma once

// The value types that rows, partial rows and query parameters are made of,
// and how each one is stored in and read back from SQLite.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace klemvora {

using Bytes = std::vector<std::uint8_t>;

// A date-time as the tables keep it: whole seconds since the Unix epoch. It is
// an instant; it is shown and split into calendar fields in the local zone.
using DateTime = std::chrono::sys_seconds;

// A calendar date: a birthday, a picked day. It is no instant, so no time
// zone can move it to a neighbouring day.
using CalendarDate = std::chrono::year_month_day;

// Drops the fraction of a second toward zero, the way the tables store time.
template <class Duration>
[[nodiscard]] constexpr DateTime toDateTime(std::chrono::sys_time<Duration> t) {
  return std::chrono::time_point_cast<std::chrono::seconds>(t);
}

// The current instant, whole seconds.
[[nodiscard]] DateTime currentDateTime();

// Ledger amounts can come out of arithmetic wider than the stored 64 bits
// (sums, imports). BigInt carries such a value up to the write, where a value
// outside the signed 64-bit range is refused before any SQL runs.
class BigInt {
 public:
  constexpr BigInt() = default;
  constexpr BigInt(std::int64_t v) : value_(v) {}  // NOLINT: implicit by design
  static constexpr BigInt fromWide(__int128 v) {
    BigInt b;
    b.value_ = v;
    return b;
  }
  // Parses a decimal text; nothing when it is not one or exceeds 128 bits.
  [[nodiscard]] static std::optional<BigInt> parse(std::string_view text);

  [[nodiscard]] constexpr __int128 wide() const { return value_; }
  [[nodiscard]] constexpr bool fitsInt64() const {
    return value_ >= INT64_MIN && value_ <= INT64_MAX;
  }
  // Throws InvalidDataError when the value does not fit.
  [[nodiscard]] std::int64_t toInt64() const;
  [[nodiscard]] std::string toString() const;

  // Sums wider than 128 bits would wrap silently (undefined behaviour on a
  // signed type); they throw InvalidDataError instead.
  friend constexpr BigInt operator+(BigInt a, BigInt b) {
    __int128 sum = 0;
    if (__builtin_add_overflow(a.value_, b.value_, &sum)) overflow();
    return fromWide(sum);
  }
  friend constexpr BigInt operator-(BigInt a, BigInt b) {
    __int128 difference = 0;
    if (__builtin_sub_overflow(a.value_, b.value_, &difference)) overflow();
    return fromWide(difference);
  }
  friend constexpr bool operator==(BigInt a, BigInt b) = default;
  friend constexpr auto operator<=>(BigInt a, BigInt b) = default;

 private:
  [[noreturn]] static void overflow();

  __int128 value_ = 0;
};

// One field of a partial row: absent, or set to a value. For a nullable column
// T is std::optional<U>, so a set value may be empty (it writes NULL).
template <class T>
class Value {
 public:
  constexpr Value() = default;
  template <class U>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, Value>) &&
             (!std::is_same_v<T, bool> || std::is_same_v<std::remove_cvref_t<U>, bool>)  // no pointer -> bool
  constexpr Value(U&& value) : value_(std::in_place, std::forward<U>(value)) {}  // NOLINT: implicit set

  [[nodiscard]] static constexpr Value absent() { return Value(); }

  [[nodiscard]] constexpr bool present() const { return value_.has_value(); }
  [[nodiscard]] constexpr const T& value() const { return *value_; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::optional<T> value_;
};

// A query parameter or an untyped stored value.
class SqlValue {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}  // NOLINT
  SqlValue(std::nullopt_t) {}  // NOLINT
  SqlValue(int v) : v_(std::int64_t{v}) {}  // NOLINT
  SqlValue(std::int64_t v) : v_(v) {}  // NOLINT
  SqlValue(double v) : v_(v) {}  // NOLINT
  SqlValue(bool v) : v_(std::int64_t{v ? 1 : 0}) {}  // NOLINT
  SqlValue(std::string v) : v_(std::move(v)) {}  // NOLINT
  SqlValue(std::string_view v) : v_(std::string(v)) {}  // NOLINT
  SqlValue(const char* v) : v_(std::string(v)) {}  // NOLINT
  SqlValue(Bytes v) : v_(std::move(v)) {}  // NOLINT
  SqlValue(DateTime v) : v_(std::int64_t{v.time_since_epoch().count()}) {}  // NOLINT
  SqlValue(BigInt v) : v_(v.toInt64()) {}  // NOLINT: refuses out-of-range values before SQL
  template <class T>
  SqlValue(const std::optional<T>& v) : SqlValue(v ? SqlValue(*v) : SqlValue()) {}  // NOLINT

  [[nodiscard]] bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  [[nodiscard]] const Storage& storage() const { return v_; }
  friend bool operator==(const SqlValue&, const SqlValue&) = default;

 private:
  Storage v_;
};

using SqlParams = std::vector<SqlValue>;

// Text length as the limits count it: UTF-16 code units of a UTF-8 text, so a
// character outside the Basic Multilingual Plane counts two.
[[nodiscard]] std::size_t utf16Length(std::string_view utf8);

}  // namespace klemvora
