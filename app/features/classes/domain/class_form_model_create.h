#pragma once

#include <cstdint>
#include <string>

#include "core/utils/date_extensions.h"
#include "features/classes/domain/class_repeat_type.h"

namespace klemvora {

// What the create form hands over: trimmed texts, the first class's local
// start and end (whole minutes), and how often it repeats.
struct ClassFormModelCreate {
  std::string name;
  std::string description;
  dates::LocalTime startAt{};
  dates::LocalTime endAt{};
  std::int64_t repeatCount = 1;
  ClassRepeatType repeatType = ClassRepeatType::weekly;
  friend bool operator==(const ClassFormModelCreate&, const ClassFormModelCreate&) = default;
};

}  // namespace klemvora
