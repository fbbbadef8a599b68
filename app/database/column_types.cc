#include "database/column_types.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "database/sqlite_handle.h"
#include "platform/errors.h"

namespace klemvora {

std::string ColumnType<std::string>::literal(const std::string& v) { return quoteSqlText(v); }

std::int64_t ColumnType<std::int64_t>::read(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_FLOAT: {
      // Converting a double outside the 64-bit range is undefined behaviour
      // (in practice it flips the sign), so such a value is refused, never
      // cut. 2^63 itself is out of range; -2^63 is in.
      const double value = std::trunc(sqlite3_column_double(s, i));
      constexpr double kTwoTo63 = 9223372036854775808.0;
      if (!(value >= -kTwoTo63 && value < kTwoTo63)) {
        throw InvalidDataError(strCat("Значение ", ColumnType<std::string>::read(s, i),
                                      " выходит за пределы 64-битного целого со знаком"));
      }
      return static_cast<std::int64_t>(value);
    }
    case SQLITE_TEXT: {
      const std::string text = ColumnType<std::string>::read(s, i);
      std::int64_t value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size()) {
        throw InvalidDataError("Значение \"" + text + "\" не является целым числом");
      }
      return value;
    }
    default:
      return sqlite3_column_int64(s, i);
  }
}

BigInt ColumnType<BigInt>::read(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_TEXT) {
    const std::string text = ColumnType<std::string>::read(s, i);
    // The column stores 64 bits, so a wider text is as wrong as a non-number:
    // a balance read from it must not exceed what can be written back.
    if (auto value = BigInt::parse(text)) {
      (void)value->toInt64();
      return *value;
    }
    throw InvalidDataError("Значение \"" + text + "\" не является целым числом");
  }
  return BigInt(ColumnType<std::int64_t>::read(s, i));
}

void ColumnType<DateTime>::print(std::string& out, DateTime v) {
  const std::time_t t = static_cast<std::time_t>(v.time_since_epoch().count());
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  out += buffer;
}

std::string ColumnType<Bytes>::literal(const Bytes& v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "x'";
  for (const std::uint8_t b : v) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += '\'';
  return out;
}

void ColumnType<Bytes>::print(std::string& out, const Bytes& v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(v[i]);
  }
  out += ']';
}

}  // namespace klemvora
