/*
 * Builds the class model from its database row and renders its times as text for the screens. Both
 * stored texts go through parseClassTime, so a model comes out only when start and end have the
 * strict stored shape; a bad row raises an error instead of getting a default time. The start and
 * end getters format the wall-clock value as it stands, while createdAt is wrapped as an instant
 * before it is formatted.
 */
#include "features/classes/domain/class_model.h"

#include <chrono>
#include <cstdio>

#include "database/class_tables.h"
#include "database/sqlite_handle.h"
#include "features/classes/domain/class_time_text.h"
#include "platform/errors.h"

namespace klemvora {
namespace {

dates::LocalTime parseStored(const ClassEntity& row, std::string_view column, const std::string& text) {
  if (std::optional<dates::LocalTime> value = parseClassTime(text)) return *value;
  throw InvalidDataError(strCat("Занятие ", row.id, ": ", column, " = \"", text,
                                "\" не является временем вида ГГГГ-ММ-ДДTЧЧ:ММ:СС.ммм"));
}

std::string timeOfDay(dates::LocalTime value) {
  using namespace std::chrono;
  // Flooring to the day, not truncating, keeps the remainder at zero or above even before 1970.
  // Seconds are cut, not rounded: 18:05:59 reads "18:05".
  const hh_mm_ss clock{floor<minutes>(value - floor<days>(value))};
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()));
  return buffer;
}

}  // namespace

ClassModel ClassModel::fromEntity(ClassEntity row) {
  // Both times are parsed before any field of `row` is moved from, because parseStored still needs
  // row.id for its message.
  const dates::LocalTime startAt = parseStored(row, "start_at", row.startAt);
  const dates::LocalTime endAt = parseStored(row, "end_at", row.endAt);
  return ClassModel{std::move(row.id),
                    std::move(row.name),
                    std::move(row.description),
                    std::move(row.seriesId),
                    startAt,
                    endAt,
                    row.createdAt,
                    row.updatedAt,
                    row.isDeleted};
}

std::string ClassModel::startAtDateRu() const { return DateTimeFormatter::rusDateOnly(startAt); }
std::string ClassModel::startAtTimeRu() const { return timeOfDay(startAt); }
std::string ClassModel::endAtDateRu() const { return DateTimeFormatter::rusDateOnly(endAt); }
std::string ClassModel::endAtTimeRu() const { return timeOfDay(endAt); }
std::string ClassModel::createdAtRu() const { return DateTimeFormatter::rusDateTime(dates::Instant{createdAt}); }

}  // namespace klemvora
