/*
 * Describes the students and student_phones tables in C++. Each table has a row struct for what is
 * read, a companion struct of Value fields for what is written, and a descriptor whose columns()
 * ties every SQL name to one member of each. Table<> takes the descriptor, so a new column needs a
 * field in both structs and an entry in columns(). Removing a student removes the phones with it,
 * while ledger rows that refer to the student block the removal.
 */
#pragma once

// The register of students and their phone numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "database/sql_date_only_converter.h"
#include "database/table.h"

namespace klemvora {

struct Student {
  std::string id;
  // Must not be empty: columns() sets its length to 1 to 255, while the other two names have no
  // lower limit.
  std::string firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> middleName;
  std::int64_t gender = 0;
  // A calendar date, held as the local midnight of that day.
  std::optional<CalendarDate> birthday;
  // Another student's id, or none. It becomes NULL when that student's row is deleted and follows
  // a change of that id.
  std::optional<std::string> referrerId;
  DateTime createdAt{};
  DateTime updatedAt{};
  // A flag in the row: setting it deletes nothing, so the foreign key actions do not run.
  bool isDeleted = false;
  // Compares every field, the timestamps included, so two rows that differ only in updatedAt are
  // unequal.
  friend bool operator==(const Student&, const Student&) = default;
};

struct StudentsCompanion {
  Value<std::string> id;
  Value<std::string> firstName;
  // Nullable columns keep the optional inside the Value, so writing NULL is a value of its own.
  Value<std::optional<std::string>> lastName;
  Value<std::optional<std::string>> middleName;
  Value<std::int64_t> gender;
  Value<std::optional<CalendarDate>> birthday;
  Value<std::optional<std::string>> referrerId;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  // Has no counterpart in Student and no entry in columns(); insert() leaves it default-built.
  Value<std::int64_t> rowid;

  // Builds the value only; the integrity test runs when it is written.
  [[nodiscard]] static StudentsCompanion insert(std::string id, std::string firstName, DateTime createdAt,
                                                DateTime updatedAt, Value<std::optional<std::string>> lastName = {},
                                                Value<std::optional<std::string>> middleName = {},
                                                Value<std::int64_t> gender = {},
                                                Value<std::optional<CalendarDate>> birthday = {},
                                                Value<std::optional<std::string>> referrerId = {},
                                                Value<bool> isDeleted = {}) {
    // Filled by position, in the order the fields are declared, which is not the order of the
    // parameters. Swapping lastName and middleName here would still compile and store each in the
    // other's column.
    return {std::move(id), std::move(firstName), std::move(lastName), std::move(middleName), gender, birthday,
            std::move(referrerId), createdAt, updatedAt, isDeleted, {}};
  }
  friend bool operator==(const StudentsCompanion&, const StudentsCompanion&) = default;
};

struct Students {
  using Row = Student;
  using Companion = StudentsCompanion;
  // The REFERENCES texts of referrer_id, student_phones and both ledgers spell this name out, so a
  // rename has to be made there too.
  static constexpr std::string_view kSqlName = "students";
  static constexpr std::string_view kRowName = "Student";
  static constexpr std::string_view kCompanionName = "StudentsCompanion";

  // The birthday goes through SqlDateOnlyConverter: 7 March 2015 is stored as "2015-03-07", and a
  // text that is no valid date reads back as no birthday.
  static const auto& columns() {
    using R = Student;
    using C = StudentsCompanion;
    // Built once, on the first call, and shared by reference afterwards. The return type is
    // deduced, so the body has to stay in the header.
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("first_name", &R::firstName, &C::firstName).withLength(1, 255),
        column("last_name", &R::lastName, &C::lastName).withLength(std::nullopt, 255),
        column("middle_name", &R::middleName, &C::middleName).withLength(std::nullopt, 255),
        column("gender", &R::gender, &C::gender).withDefault(0),
        column<SqlDateOnlyConverter>("birthday", &R::birthday, &C::birthday),
        column("referrer_id", &R::referrerId, &C::referrerId)
            .withConstraint("REFERENCES students(id) ON DELETE SET NULL ON UPDATE CASCADE"),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

using StudentsTable = Table<Students>;

struct StudentPhone {
  std::string id;
  std::string number;
  std::string comment;
  // Not optional, unlike Student::referrerId: the column is NOT NULL, so a phone cannot exist
  // without its student.
  std::string studentId;
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;
  friend bool operator==(const StudentPhone&, const StudentPhone&) = default;
};

struct StudentPhonesCompanion {
  Value<std::string> id;
  Value<std::string> number;
  Value<std::string> comment;
  Value<std::string> studentId;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  Value<std::int64_t> rowid;

  [[nodiscard]] static StudentPhonesCompanion insert(std::string id, std::string number, std::string studentId,
                                                     DateTime createdAt, DateTime updatedAt,
                                                     Value<std::string> comment = {}, Value<bool> isDeleted = {}) {
    // The parameters put studentId before the optional comment, but the fields are declared the
    // other way round; this list follows the fields.
    return {std::move(id), std::move(number), std::move(comment), std::move(studentId), createdAt, updatedAt,
            isDeleted, {}};
  }
  friend bool operator==(const StudentPhonesCompanion&, const StudentPhonesCompanion&) = default;
};

struct StudentPhones {
  using Row = StudentPhone;
  using Companion = StudentPhonesCompanion;
  static constexpr std::string_view kSqlName = "student_phones";
  static constexpr std::string_view kRowName = "StudentPhone";
  static constexpr std::string_view kCompanionName = "StudentPhonesCompanion";

  // A number needs at least 3 characters, so "12" is too short, and may have up to 30. The comment
  // may be empty, which is also its default.
  static const auto& columns() {
    using R = StudentPhone;
    using C = StudentPhonesCompanion;
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("number", &R::number, &C::number).withLength(3, 30),
        column("comment", &R::comment, &C::comment).withDefault("").withLength(std::nullopt, 255),
        column("student_id", &R::studentId, &C::studentId)
            .withConstraint("NOT NULL REFERENCES students(id) ON DELETE CASCADE ON UPDATE CASCADE"),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

using StudentPhonesTable = Table<StudentPhones>;

}  // namespace klemvora
