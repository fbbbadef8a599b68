#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace klemvora {

// A field change that may set the field back to none: copyWith keeps a field
// when no FilterValue is given, and sets it to `value`, even none, when one is.
template <class T>
struct FilterValue {
  T value{};
};

// What the students list shows.
struct StudentFilter {
  // Exactly as typed; the repository trims it.
  std::string searchQuery{};
  // A StudentGender value; none for any gender.
  std::optional<std::int64_t> gender{};
  // Only students whose money balance is below zero.
  bool onlyDebtors = false;

  struct Changes {
    std::optional<std::string> searchQuery{};
    std::optional<FilterValue<std::optional<std::int64_t>>> gender{};
    std::optional<bool> onlyDebtors{};
  };
  // filter.copyWith({.gender = FilterValue<std::optional<std::int64_t>>{std::nullopt}})
  [[nodiscard]] StudentFilter copyWith(Changes changes) const {
    StudentFilter next = *this;
    if (changes.searchQuery) next.searchQuery = std::move(*changes.searchQuery);
    if (changes.gender) next.gender = changes.gender->value;
    if (changes.onlyDebtors) next.onlyDebtors = *changes.onlyDebtors;
    return next;
  }

  friend bool operator==(const StudentFilter&, const StudentFilter&) = default;
};

// Empty search, any gender, debtors off.
inline const StudentFilter kDefaultStudentFilter{};

}  // namespace klemvora
