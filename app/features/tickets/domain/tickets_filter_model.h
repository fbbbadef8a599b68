#pragma once

#include <optional>
#include <string>

#include "core/utils/date_extensions.h"
#include "features/students/domain/student_filter.h"

namespace klemvora {

// What the tickets list shows. Both bounds are inclusive instants on the
// ticket's sale moment: the filter card puts the start of the first chosen
// day in `from` and the end of the last one in `to`.
struct TicketsFilterModel {
  // Only tickets sold to this student.
  std::optional<std::string> studentId{};
  std::optional<dates::Instant> from{};
  std::optional<dates::Instant> to{};

  struct Changes {
    std::optional<FilterValue<std::optional<std::string>>> studentId{};
    std::optional<FilterValue<std::optional<dates::Instant>>> from{};
    std::optional<FilterValue<std::optional<dates::Instant>>> to{};
  };
  // A field without a FilterValue keeps its value; one with it takes the
  // value given, none included.
  [[nodiscard]] TicketsFilterModel copyWith(Changes changes) const {
    TicketsFilterModel next = *this;
    if (changes.studentId) next.studentId = std::move(changes.studentId->value);
    if (changes.from) next.from = changes.from->value;
    if (changes.to) next.to = changes.to->value;
    return next;
  }

  friend bool operator==(const TicketsFilterModel&, const TicketsFilterModel&) = default;
};

}  // namespace klemvora
