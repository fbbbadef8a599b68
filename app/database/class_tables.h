/*
 * Maps the classes and attended_classes tables to C++ types. For each table an entity holds a row
 * as read, a companion holds values to write, and a descriptor ties the two to SQL columns through
 * pairs of member pointers; Table takes the descriptor, and TenantDatabase owns the resulting
 * table objects. TenantDatabase creates these tables only in a file at version 0, so a column
 * changed here reaches existing files only through a migration step and a higher
 * kTenantSchemaVersion.
 */
#pragma once

// The timetable (one row per class, a one-off class or one member of a
// series) and the visits to it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "database/table.h"

namespace klemvora {

// Equality compares every field, updatedAt and isDeleted included, so two reads of one class
// differ after an edit that only moved updatedAt.
struct ClassEntity {
  std::string id;
  std::string name;
  std::string description;
  // Shared by the classes of one series; none for a one-off class.
  std::optional<std::string> seriesId;
  // Local date-time texts of one shape ("yyyy-MM-ddTHH:mm:ss.SSS"), so they
  // sort lexically in time order; the table does not parse them.
  std::string startAt;
  std::string endAt;
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;
  friend bool operator==(const ClassEntity&, const ClassEntity&) = default;
};

// Each field is wrapped in Value so that a write can leave it unset. For seriesId the two layers
// keep "not set" apart from "set to no series".
struct ClassesCompanion {
  Value<std::string> id;
  Value<std::string> name;
  Value<std::string> description;
  Value<std::optional<std::string>> seriesId;
  Value<std::string> startAt;
  Value<std::string> endAt;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  // Has no counterpart in ClassEntity and no entry in columns(); insert() leaves it unset.
  Value<std::int64_t> rowid;

  // Builds the companion and writes nothing itself. Parameters without a default are the columns a
  // new row must supply; the optional ones come last, so their order differs from the order of the
  // fields.
  [[nodiscard]] static ClassesCompanion insert(std::string id, std::string name, std::string startAt,
                                               std::string endAt, DateTime createdAt, DateTime updatedAt,
                                               Value<std::string> description = {},
                                               Value<std::optional<std::string>> seriesId = {},
                                               Value<bool> isDeleted = {}) {
    // Filled by position, in the order the fields are declared. Neighbours such as startAt and
    // endAt share a type, so swapping them would still compile.
    return {std::move(id),    std::move(name), std::move(description), std::move(seriesId), std::move(startAt),
            std::move(endAt), createdAt,       updatedAt,              isDeleted,           {}};
  }
  friend bool operator==(const ClassesCompanion&, const ClassesCompanion&) = default;
};

struct Classes {
  using Row = ClassEntity;
  using Companion = ClassesCompanion;
  static constexpr std::string_view kSqlName = "classes";
  static constexpr std::string_view kRowName = "ClassEntity";
  static constexpr std::string_view kCompanionName = "ClassesCompanion";

  static const auto& columns() {
    using R = ClassEntity;
    using C = ClassesCompanion;
    // A name takes 1 to 255 characters, while a description has no lower limit, so its default ""
    // fits. The SQL names are repeated in TenantDatabase's index statements (start_at, series_id)
    // and must change together with them.
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("name", &R::name, &C::name).withLength(1, 255),
        column("description", &R::description, &C::description).withDefault("").withLength(std::nullopt, 1000),
        column("series_id", &R::seriesId, &C::seriesId),
        column("start_at", &R::startAt, &C::startAt),
        column("end_at", &R::endAt, &C::endAt),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

using ClassesTable = Table<Classes>;

// One visit of a student to a class on a ticket. The class's start and name
// and the ticket's name are copies taken when the visit is written.
struct AttendedClassEntity {
  std::string id;
  std::string classStartAt;
  // A copy, like classStartAt and ticketName. The foreign keys pass on a changed id only, so
  // renaming the class does not reach this text through them.
  std::string className;
  std::string ticketName;
  std::string classId;
  std::string ticketId;
  std::string studentId;
  DateTime createdAt{};
  DateTime updatedAt{};
  // A visit marked deleted still holds its class and student pair in the unique key.
  bool isDeleted = false;
  friend bool operator==(const AttendedClassEntity&, const AttendedClassEntity&) = default;
};

struct AttendedClassesCompanion {
  Value<std::string> id;
  Value<std::string> classStartAt;
  Value<std::string> className;
  Value<std::string> ticketName;
  Value<std::string> classId;
  Value<std::string> ticketId;
  Value<std::string> studentId;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  Value<std::int64_t> rowid;

  // Seven strings in a row share one type, so the compiler cannot catch a class, ticket or student
  // id passed in the wrong place.
  [[nodiscard]] static AttendedClassesCompanion insert(std::string id, std::string classStartAt,
                                                       std::string className, std::string ticketName,
                                                       std::string classId, std::string ticketId,
                                                       std::string studentId, DateTime createdAt, DateTime updatedAt,
                                                       Value<bool> isDeleted = {}) {
    return {std::move(id),       std::move(classStartAt), std::move(className), std::move(ticketName),
            std::move(classId),  std::move(ticketId),     std::move(studentId), createdAt,
            updatedAt,           isDeleted,               {}};
  }
  friend bool operator==(const AttendedClassesCompanion&, const AttendedClassesCompanion&) = default;
};

struct AttendedClasses {
  using Row = AttendedClassEntity;
  using Companion = AttendedClassesCompanion;
  static constexpr std::string_view kSqlName = "attended_classes";
  static constexpr std::string_view kRowName = "AttendedClassEntity";
  static constexpr std::string_view kCompanionName = "AttendedClassesCompanion";

  static const auto& columns() {
    using R = AttendedClassEntity;
    using C = AttendedClassesCompanion;
    // The copied names have the same limits as a class name, so a valid one fits. Each of the
    // three foreign keys has a delete and a key-update rule in updatePropagationRules(), six in
    // all; changing an action here means changing its rule there, or watched queries miss the
    // write. The cascades work because onOpen turns foreign keys on for each connection.
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("class_start_at", &R::classStartAt, &C::classStartAt),
        column("class_name", &R::className, &C::className).withLength(1, 255),
        column("ticket_name", &R::ticketName, &C::ticketName).withLength(1, 255),
        column("class_id", &R::classId, &C::classId)
            .withConstraint("NOT NULL REFERENCES classes(id) ON DELETE CASCADE ON UPDATE CASCADE"),
        column("ticket_id", &R::ticketId, &C::ticketId)
            .withConstraint("NOT NULL REFERENCES tickets(id) ON DELETE CASCADE ON UPDATE CASCADE"),
        column("student_id", &R::studentId, &C::studentId)
            .withConstraint("NOT NULL REFERENCES students(id) ON DELETE CASCADE ON UPDATE CASCADE"),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
  // A student has at most one visit row per class, deleted rows included: a
  // repeated check-in updates the row instead of adding one.
  static std::vector<std::vector<std::string>> uniqueKeys() { return {{"class_id", "student_id"}}; }
};

using AttendedClassesTable = Table<AttendedClasses>;

}  // namespace klemvora
