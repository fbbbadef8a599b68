#pragma once

#include <string>

#include "core/utils/date_extensions.h"
#include "features/classes/domain/classes_update_type.h"

namespace klemvora {

// What the edit form hands over: the edited class, its new trimmed texts and
// local times, and which classes of its series the change reaches.
struct ClassFormModelUpdate {
  std::string id;
  std::string name;
  std::string description;
  dates::LocalTime startAt{};
  dates::LocalTime endAt{};
  ClassesUpdateType updateType = ClassesUpdateType::one;
  friend bool operator==(const ClassFormModelUpdate&, const ClassFormModelUpdate&) = default;
};

}  // namespace klemvora
