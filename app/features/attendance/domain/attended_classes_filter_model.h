#pragma once

// The filter of the visits list. Every criterion is optional; the default
// filter has none and lists every live visit.

#include <functional>
#include <optional>
#include <string>

#include "core/utils/date_extensions.h"

namespace klemvora {

struct AttendedClassesFilterModel {
  std::optional<std::string> studentId{};
  std::optional<std::string> classId{};
  // Class start bounds, both inclusive, as local wall-clock readings.
  std::optional<dates::LocalTime> startAtFrom{};
  std::optional<dates::LocalTime> startAtTo{};

  // Each given function answers its field's new value, which may be none; a
  // field without a function keeps its value. So a caller clears a field by
  // passing a function that answers none.
  struct Changes {
    std::function<std::optional<std::string>()> studentId{};
    std::function<std::optional<std::string>()> classId{};
    std::function<std::optional<dates::LocalTime>()> startAtFrom{};
    std::function<std::optional<dates::LocalTime>()> startAtTo{};
  };
  [[nodiscard]] AttendedClassesFilterModel copyWith(const Changes& changes) const {
    AttendedClassesFilterModel next = *this;
    if (changes.studentId) next.studentId = changes.studentId();
    if (changes.classId) next.classId = changes.classId();
    if (changes.startAtFrom) next.startAtFrom = changes.startAtFrom();
    if (changes.startAtTo) next.startAtTo = changes.startAtTo();
    return next;
  }

  friend bool operator==(const AttendedClassesFilterModel&, const AttendedClassesFilterModel&) = default;
};

}  // namespace klemvora
