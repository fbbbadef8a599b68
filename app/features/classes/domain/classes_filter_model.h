#pragma once

#include <optional>

#include "core/utils/date_extensions.h"

namespace klemvora {

// The bounds of the classes list, both inclusive, as wall-clock readings:
// the list sets them to the start and the end of the chosen day. None leaves
// that side open.
struct ClassesFilterModel {
  std::optional<dates::LocalTime> from;
  std::optional<dates::LocalTime> to;
  friend bool operator==(const ClassesFilterModel&, const ClassesFilterModel&) = default;
};

}  // namespace klemvora
