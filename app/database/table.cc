/*
 * Derives row field names from SQL column names, and words each failed integrity test for the
 * message Table throws.
 */
#include "database/table.h"

#include <cctype>

namespace klemvora {

namespace table_detail {

std::string lowerCamel(std::string_view snake) {
  std::string out;
  out.reserve(snake.size());
  bool upper = false;
  for (const char c : snake) {
    if (c == '_') {
      // Leading underscores raise nothing and repeated ones count once: "_created__at" gives
      // "createdAt".
      upper = !out.empty();
      continue;
    }
    // toupper is undefined for negative char values, hence the unsigned cast.
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

}  // namespace table_detail

std::string IntegrityFailure::describe() const {
  switch (reason) {
    case IntegrityReason::kMissing:
      return field + ": обязательное поле не задано";
    case IntegrityReason::kTooShort:
      return field + ": длина " + std::to_string(length) + " меньше минимальной " + std::to_string(limit);
    case IntegrityReason::kTooLong:
      return field + ": длина " + std::to_string(length) + " больше максимальной " + std::to_string(limit);
  }
  // Reached only when reason holds none of the named values.
  return field;
}

}  // namespace klemvora
