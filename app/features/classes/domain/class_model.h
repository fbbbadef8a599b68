#pragma once

#include <optional>
#include <string>

#include "core/utils/date_extensions.h"
#include "database/values.h"

namespace klemvora {

struct ClassEntity;

// One class as the screens see it: a one-off class or one member of a
// series, with its local wall-clock start and end.
struct ClassModel {
  std::string id;
  std::string name;
  std::string description;
  // Shared by the classes generated together as one series of two or more.
  std::optional<std::string> seriesId;
  dates::LocalTime startAt{};
  dates::LocalTime endAt{};
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;

  // Throws InvalidDataError naming the row when a stored time is not of the
  // one shape class times are written in.
  [[nodiscard]] static ClassModel fromEntity(ClassEntity row);

  [[nodiscard]] std::string startAtDateRu() const;  // "dd.MM.yyyy"
  [[nodiscard]] std::string startAtTimeRu() const;  // "HH:mm"
  [[nodiscard]] std::string endAtDateRu() const;
  [[nodiscard]] std::string endAtTimeRu() const;
  [[nodiscard]] std::string createdAtRu() const;  // "dd.MM.yyyy HH:mm", local time

  friend bool operator==(const ClassModel&, const ClassModel&) = default;
};

}  // namespace klemvora
