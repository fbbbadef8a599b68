/*
 * Describes three tables to the generic Table template, each by the same trio: a row of plain
 * values, a companion whose fields may each be absent, and a descriptor that names the table and
 * pairs every column with a member of both. A companion's insert() demands the values that have
 * neither a column default nor NULL to fall back on, and takes the others as optional fields. A
 * ticket has no column for the template it came from, so the schema carries no later template
 * change into it. Rows of ticket_students tie tickets to students through foreign keys.
 */
#pragma once

// Ticket templates, the tickets sold from them and the students each ticket
// was sold to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "database/table.h"

namespace klemvora {

struct TicketTemplate {
  std::string id;
  std::string name;
  std::string description;
  std::int64_t price = 0;
  std::int64_t amount = 0;
  // 1 days, 2 weeks, 3 months; with limitValue 0 or any other format a
  // ticket gets no end date.
  std::int64_t limitFormat = 1;
  // Counted in the units of limitFormat: format 2 with value 3 is three weeks.
  std::int64_t limitValue = 0;
  // 1 active (offered at a sale), 0 hidden.
  std::int64_t status = 1;
  // Starts at the Unix epoch, not at the present moment. The column has no default either, so
  // insert() requires both times from the caller.
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;
  friend bool operator==(const TicketTemplate&, const TicketTemplate&) = default;
};

struct TicketTemplatesCompanion {
  Value<std::string> id;
  Value<std::string> name;
  Value<std::string> description;
  Value<std::int64_t> price;
  Value<std::int64_t> amount;
  Value<std::int64_t> limitFormat;
  Value<std::int64_t> limitValue;
  Value<std::int64_t> status;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  // Has no member in the row and no entry in columns(); insert() leaves it absent.
  Value<std::int64_t> rowid;

  [[nodiscard]] static TicketTemplatesCompanion insert(std::string id, std::string name, DateTime createdAt,
                                                       DateTime updatedAt, Value<std::string> description = {},
                                                       Value<std::int64_t> price = {}, Value<std::int64_t> amount = {},
                                                       Value<std::int64_t> limitFormat = {},
                                                       Value<std::int64_t> limitValue = {},
                                                       Value<std::int64_t> status = {}, Value<bool> isDeleted = {}) {
    // The braces fill the fields in declaration order, which is not the parameter order: createdAt
    // and updatedAt are the third and fourth parameters but the ninth and tenth fields. Several
    // neighbours share one type, so moving a field in the struct without moving it here can still
    // compile and put values under the wrong names.
    return {std::move(id), std::move(name), std::move(description), price, amount, limitFormat, limitValue, status,
            createdAt, updatedAt, isDeleted, {}};
  }
  // An absent field differs from one set to the column's default: a companion without price does
  // not equal one with price 0.
  friend bool operator==(const TicketTemplatesCompanion&, const TicketTemplatesCompanion&) = default;
};

struct TicketTemplates {
  using Row = TicketTemplate;
  using Companion = TicketTemplatesCompanion;
  static constexpr std::string_view kSqlName = "ticket_templates";
  static constexpr std::string_view kRowName = "TicketTemplate";
  static constexpr std::string_view kCompanionName = "TicketTemplatesCompanion";

  static const auto& columns() {
    using R = TicketTemplate;
    using C = TicketTemplatesCompanion;
    // Built once, on the first call, and shared by reference afterwards; the language makes that
    // first build thread-safe. The defaults repeat the row's initializers, such as 1 for
    // limit_format and status, and neither follows the other, so change both together.
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("name", &R::name, &C::name).withLength(1, 255),
        column("description", &R::description, &C::description).withDefault("").withLength(std::nullopt, 1000),
        column("price", &R::price, &C::price).withDefault(0),
        column("amount", &R::amount, &C::amount).withDefault(0),
        column("limit_format", &R::limitFormat, &C::limitFormat).withDefault(1),
        column("limit_value", &R::limitValue, &C::limitValue).withDefault(0),
        column("status", &R::status, &C::status).withDefault(1),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

using TicketTemplatesTable = Table<TicketTemplates>;

struct Ticket {
  std::string id;
  std::string name;
  std::int64_t price = 0;
  // Kept apart from price; no constraint here requires the two payments to add up to it.
  std::int64_t paidMoney = 0;
  std::int64_t paidBonuses = 0;
  // Visits allowed; 0 means no limit.
  std::int64_t totalAmount = 0;
  DateTime startDate{};
  // The last day of validity, inclusive; none means no end date.
  std::optional<DateTime> lastDate;
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;
  friend bool operator==(const Ticket&, const Ticket&) = default;
};

struct TicketsCompanion {
  Value<std::string> id;
  Value<std::string> name;
  Value<std::int64_t> price;
  Value<std::int64_t> paidMoney;
  Value<std::int64_t> paidBonuses;
  Value<std::int64_t> totalAmount;
  Value<DateTime> startDate;
  // Has three states: absent, set to nothing (NULL) and set to a date. Passing {} to insert()
  // gives the first, std::nullopt the second.
  Value<std::optional<DateTime>> lastDate;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  Value<std::int64_t> rowid;

  [[nodiscard]] static TicketsCompanion insert(std::string id, std::string name, std::int64_t paidMoney,
                                               std::int64_t paidBonuses, DateTime startDate, DateTime createdAt,
                                               DateTime updatedAt, Value<std::int64_t> price = {},
                                               Value<std::int64_t> totalAmount = {},
                                               Value<std::optional<DateTime>> lastDate = {},
                                               Value<bool> isDeleted = {}) {
    // price comes after paidBonuses among the parameters but before paidMoney here, as in the
    // fields. A slip would compile, since all three take the same integers: a price of 1000 paid
    // as 700 and 300 must be listed as 1000, 700, 300.
    return {std::move(id), std::move(name), price,    paidMoney, paidBonuses, totalAmount, startDate,
            lastDate,      createdAt,       updatedAt, isDeleted, {}};
  }
  friend bool operator==(const TicketsCompanion&, const TicketsCompanion&) = default;
};

struct Tickets {
  using Row = Ticket;
  using Companion = TicketsCompanion;
  // The ticket_id constraint in TicketStudents spells this name out as text, so a rename has to be
  // made there too.
  static constexpr std::string_view kSqlName = "tickets";
  static constexpr std::string_view kRowName = "Ticket";
  static constexpr std::string_view kCompanionName = "TicketsCompanion";

  static const auto& columns() {
    using R = Ticket;
    using C = TicketsCompanion;
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("name", &R::name, &C::name).withLength(1, 255),
        column("price", &R::price, &C::price).withDefault(0),
        // No default, unlike price: a sale must say how it was paid.
        column("paid_money", &R::paidMoney, &C::paidMoney),
        column("paid_bonuses", &R::paidBonuses, &C::paidBonuses),
        column("total_amount", &R::totalAmount, &C::totalAmount).withDefault(0),
        column("start_date", &R::startDate, &C::startDate),
        column("last_date", &R::lastDate, &C::lastDate),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

using TicketsTable = Table<Tickets>;

// One student a ticket was sold to; a ticket for three students has three.
struct TicketStudent {
  std::string id;
  // Nullable, like ticketId. SQL does not check a foreign key that is NULL, so a row may be stored
  // with no student or ticket behind it.
  std::optional<std::string> studentId;
  std::optional<std::string> ticketId;
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;
  friend bool operator==(const TicketStudent&, const TicketStudent&) = default;
};

struct TicketStudentsCompanion {
  Value<std::string> id;
  Value<std::optional<std::string>> studentId;
  Value<std::optional<std::string>> ticketId;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  Value<std::int64_t> rowid;

  [[nodiscard]] static TicketStudentsCompanion insert(std::string id, DateTime createdAt, DateTime updatedAt,
                                                      Value<std::optional<std::string>> studentId = {},
                                                      Value<std::optional<std::string>> ticketId = {},
                                                      Value<bool> isDeleted = {}) {
    return {std::move(id), std::move(studentId), std::move(ticketId), createdAt, updatedAt, isDeleted, {}};
  }
  friend bool operator==(const TicketStudentsCompanion&, const TicketStudentsCompanion&) = default;
};

struct TicketStudents {
  using Row = TicketStudent;
  using Companion = TicketStudentsCompanion;
  static constexpr std::string_view kSqlName = "ticket_students";
  static constexpr std::string_view kRowName = "TicketStudent";
  static constexpr std::string_view kCompanionName = "TicketStudentsCompanion";

  static const auto& columns() {
    using R = TicketStudent;
    using C = TicketStudentsCompanion;
    // ON UPDATE CASCADE carries a changed student or ticket id into these rows. SQLite enforces
    // the references only on a connection with foreign keys switched on.
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        // No ON DELETE: a student or ticket named here cannot be removed.
        column("student_id", &R::studentId, &C::studentId).withConstraint("REFERENCES students(id) ON UPDATE CASCADE"),
        column("ticket_id", &R::ticketId, &C::ticketId).withConstraint("REFERENCES tickets(id) ON UPDATE CASCADE"),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

using TicketStudentsTable = Table<TicketStudents>;

}  // namespace klemvora
