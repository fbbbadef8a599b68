/*
 * Translates ticket calls into SQL on the tenant's database and the rows back into models. A sale
 * is prepared before its transaction opens: the amounts are checked, one moment and one ticket id
 * are taken, and the payment is split. The transaction then writes the ticket, the links, the
 * payer's ledger rows and the referral bonus in that order, because the later rows carry the
 * ticket's id. Ticket dates are cut to whole seconds on writing, and the list filter rounds its
 * bounds to match. The watched lists pair an SQL text with a mapper that relies on its column
 * names and row order.
 */
#include "features/tickets/data/tickets_repository.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <utility>

#include "core/utils/text.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/classes/domain/class_time_text.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

// Divides the difference of two stored times, which count whole seconds, into days.
constexpr std::int64_t kSecondsPerDay = 86'400;

// The stored whole second at or before the instant: the end of a day,
// 23:59:59.999999, stays on its day whatever the year.
DateTime storedSecond(dates::Instant value) { return std::chrono::floor<std::chrono::seconds>(value); }

// The first whole second at or after the instant: a stored time is at or
// after `value` exactly when it is at or after this second.
DateTime firstSecondFrom(dates::Instant value) { return std::chrono::ceil<std::chrono::seconds>(value); }

// Runs before the split and the transaction, so a refused form writes nothing. Zero passes in each
// amount: a free ticket, no visit limit, no deposit or no points.
void refuseNegativeAmounts(const TicketFormModelCreate& form) {
  if (form.price < 0 || form.paidMoney < 0 || form.paidBonuses < 0 || form.totalAmount < 0) {
    throw InvalidDataError(kTicketNegativeAmountMessage);
  }
}

// Serves both ledgers. The row type follows from the table, so a bonus row handed to the money
// ledger does not compile.
template <class Table>
void insertLedgerRow(const Table& table, typename Table::Companion row) {
  (void)table.insert(row);
}

// Debit raises the student's account and credit lowers it: a deposit is a debit, a ticket payment
// a credit. Both have the same type, so swapped arguments would compile and reverse the entry.
// `now` fills both the creation and the update time.
StudentMoneyTransactionsCompanion moneyRow(std::string id, const std::string& studentId, const std::string& ticketId,
                                           std::string description, BigInt debit, BigInt credit, DateTime now) {
  return StudentMoneyTransactionsCompanion::insert(std::move(id), now, now, std::move(description), debit, credit,
                                                   std::optional<std::string>(studentId),
                                                   std::optional<std::string>(ticketId), false);
}

// The bonus ledger keeps the same sides: points spent on a ticket are a credit, a referral reward
// is a debit.
StudentBonusTransactionsCompanion bonusRow(std::string id, const std::string& studentId, const std::string& ticketId,
                                           std::string description, BigInt debit, BigInt credit, DateTime now) {
  return StudentBonusTransactionsCompanion::insert(std::move(id), now, now, std::move(description), debit, credit,
                                                   std::optional<std::string>(studentId),
                                                   std::optional<std::string>(ticketId), false);
}

std::vector<StudentModel> mapStudents(Rows& rows) {
  const auto student = StudentsTable::reader(rows);
  std::vector<StudentModel> students;
  while (rows.next()) students.push_back(StudentModel::fromRow(student.read(rows.row())));
  return students;
}

// Visits grouped by class in the order each class first appears.
std::vector<TicketAttendedClass> mapAttendedClasses(Rows& rows) {
  // Columns are found by the aliases given in kTicketAttendedClassesSql, once for the whole
  // result; renaming an alias there means renaming it here.
  const int classId = rows.indexOf("class_id");
  const int className = rows.indexOf("class_name");
  const int classStartAt = rows.indexOf("class_start_at");
  const int firstName = rows.indexOf("first_name");
  const int lastName = rows.indexOf("last_name");
  const int middleName = rows.indexOf("middle_name");
  std::vector<TicketAttendedClass> classes;
  // Maps a class id to its position in `classes`. A position stays valid when the vector grows and
  // moves its elements, which a pointer would not.
  std::unordered_map<std::string, std::size_t> byClass;
  while (rows.next()) {
    const ResultRow& row = rows.row();
    std::string id = row.textAt(classId).value_or("");
    // The size before the push is the position a new class is about to take. Visits to classes A,
    // B, A give A position 0 and B position 1, and the third row finds A at 0 again.
    auto [at, isNew] = byClass.try_emplace(std::move(id), classes.size());
    // The class name and start come from the first row of the class; its later rows add only
    // visitors.
    if (isNew) {
      const std::string startText = row.textAt(classStartAt).value_or("");
      const std::optional<dates::LocalTime> start = parseClassTime(startText);
      if (!start) {
        // One unreadable start fails the whole list. The id is taken from the map key because `id`
        // has been moved from.
        throw InvalidDataError(strCat("Посещение занятия ", at->first, ": class_start_at = \"", startText,
                                      "\" не является временем вида ГГГГ-ММ-ДДTЧЧ:ММ:СС.ммм"));
      }
      classes.push_back(TicketAttendedClass{row.textAt(className).value_or(""), *start, {}});
    }
    classes[at->second].students.push_back(TicketAttendedClassStudent{
        row.textAt(firstName).value_or(""), row.textAt(lastName), row.textAt(middleName)});
  }
  return classes;
}

// The ticket's students in link order: the sale links the payer first.
constexpr const char* kTicketStudentsSql =
    "SELECT \"students\".* FROM \"ticket_students\" INNER JOIN \"students\" ON \"students\".\"id\" = "
    "\"ticket_students\".\"student_id\" WHERE \"ticket_students\".\"ticket_id\" = ? "
    "ORDER BY \"ticket_students\".\"rowid\"";

// The "+" keeps the planner on the ticket index instead of the deleted flag
// that nearly every row shares; the rowid puts visitors in written order.
constexpr const char* kTicketAttendedClassesSql =
    "SELECT \"attended_classes\".\"class_id\" AS \"class_id\", \"attended_classes\".\"class_name\" AS "
    "\"class_name\", \"attended_classes\".\"class_start_at\" AS \"class_start_at\", \"students\".\"first_name\" AS "
    "\"first_name\", \"students\".\"last_name\" AS \"last_name\", \"students\".\"middle_name\" AS \"middle_name\" "
    "FROM \"attended_classes\" INNER JOIN \"students\" ON \"students\".\"id\" = \"attended_classes\".\"student_id\" "
    "WHERE \"attended_classes\".\"ticket_id\" = ? AND +\"attended_classes\".\"is_deleted\" = 0 "
    "ORDER BY \"attended_classes\".\"class_start_at\" DESC, \"attended_classes\".\"rowid\"";

}  // namespace

TicketsRepository::TicketsRepository(std::shared_ptr<TenantDatabase> db, IdGenerator newId, Clock now)
    : db_(std::move(db)), newId_(std::move(newId)), now_(std::move(now)) {}

// Builds the WHERE clause from the filters that are set, then reads a single page and turns its
// rows into models.
std::vector<TicketModel> TicketsRepository::getTickets(const TicketsFilterModel& filter, std::int64_t offset) const {
  // "+is_deleted": almost every ticket is live, so that index would only
  // make SQLite sort the whole table; the sale-time index gives the order.
  std::string tail = "WHERE +\"is_deleted\" = 0";
  // Placeholders are positional, so each value must be added in the order of its "?". With a
  // student and an end but no start, the list is student, end, page size, offset.
  SqlParams params;
  if (filter.studentId) {
    // A subquery rather than a join, so a ticket linked twice to the student is still listed once.
    tail += " AND \"id\" IN (SELECT \"ticket_id\" FROM \"ticket_students\" WHERE \"student_id\" = ?)";
    params.emplace_back(*filter.studentId);
  }
  // Rounded up: a sale stored at 10:00:00 lies before a bound of 10:00:00.5, which therefore
  // becomes 10:00:01.
  if (filter.from) {
    tail += " AND \"created_at\" >= ?";
    params.emplace_back(firstSecondFrom(*filter.from));
  }
  // Rounded down: an end of 10:00:00.5 becomes 10:00:00 and still takes in the sales stored at
  // that second.
  if (filter.to) {
    tail += " AND \"created_at\" <= ?";
    params.emplace_back(storedSecond(*filter.to));
  }
  // The offset counts rows, not pages: the third page of 20 starts at 40.
  tail += " ORDER BY \"created_at\" DESC, \"id\" DESC LIMIT ? OFFSET ?";
  params.emplace_back(kPageSize);
  params.emplace_back(offset);
  std::vector<TicketModel> page;
  page.reserve(kPageSize);
  for (Ticket& row : db_->tickets().select(tail, params)) page.push_back(TicketModel::fromRow(std::move(row)));
  return page;
}

std::string TicketsRepository::createTicket(const TicketFormModelCreate& form) const {
  refuseNegativeAmounts(form);
  // The ticket, links and ledger rows all carry this moment, and the referral period is measured
  // up to it.
  const DateTime now = now_();
  const std::string ticketId = newId_();
  // Split once, so the amounts on the ticket row and those in the ledgers come from the same
  // figures.
  const TicketPaymentCalculation split =
      TicketPaymentCalculation::fromForm(form.paidBonuses, form.paidMoney, form.price);
  // Points into the form, which outlives the transaction below; null means that nobody pays.
  const std::string* payerId = form.studentIds.empty() ? nullptr : &form.studentIds.front();
  db_->transaction([&] {
    insertTicket(ticketId, form, split, now);
    if (!form.studentIds.empty()) linkStudentsToTicket(ticketId, form.studentIds, now);
    if (payerId != nullptr) {
      processPayerTransactions(*payerId, ticketId, form, split, now);
      // The referral is reckoned from the money due after bonuses, not from the deposit, so a
      // ticket covered by points alone earns the referrer nothing.
      if (split.moneyDue > 0) processReferralBonus(*payerId, ticketId, split.moneyDue, now);
    }
  });
  return ticketId;
}

// Stores the applied parts of the payment, not what was offered. With a price of 3000, no bonuses
// and a deposit of 5000, the ticket shows 3000 paid; the full 5000 appears only in the money
// ledger.
void TicketsRepository::insertTicket(const std::string& ticketId, const TicketFormModelCreate& form,
                                     const TicketPaymentCalculation& split, DateTime now) const {
  std::optional<DateTime> lastDate;
  if (form.lastDate) lastDate = storedSecond(*form.lastDate);
  (void)db_->tickets().insert(TicketsCompanion::insert(ticketId, form.name, split.moneyApplied, split.bonusesApplied,
                                                       storedSecond(form.startDate), now, now, form.price,
                                                       form.totalAmount, lastDate, false));
}

// Inserts in list order, which the student list later reads back by rowid. For 250 students the
// batches cover positions 0 to 99, 100 to 199 and 200 to 249.
void TicketsRepository::linkStudentsToTicket(const std::string& ticketId, const std::vector<std::string>& studentIds,
                                             DateTime now) const {
  for (std::size_t start = 0; start < studentIds.size(); start += kLinkBatch) {
    const std::size_t end = std::min(studentIds.size(), start + kLinkBatch);
    // Inside the sale's transaction the batch is a savepoint of it: it opens
    // no transaction of its own and reports nothing before the sale commits.
    db_->batch([&] {
      for (std::size_t i = start; i < end; ++i) {
        (void)db_->ticketStudents().insert(TicketStudentsCompanion::insert(
            newId_(), now, now, std::optional<std::string>(studentIds[i]), std::optional<std::string>(ticketId),
            false));
      }
    });
  }
}

// Books the deposit in full and then charges the price, so the difference stays on the payer's
// account. For a price of 1000, 300 points and a deposit of 500, it adds 500 money, takes 300
// points and takes 700 money, which lowers the money account by 200. Zero amounts write no row.
void TicketsRepository::processPayerTransactions(const std::string& payerId, const std::string& ticketId,
                                                 const TicketFormModelCreate& form,
                                                 const TicketPaymentCalculation& split, DateTime now) const {
  if (form.paidMoney > 0) {
    insertLedgerRow(db_->studentMoneyTransactions(),
                    moneyRow(newId_(), payerId, ticketId, strCat(kTicketDepositDescription, form.name),
                             BigInt(form.paidMoney), BigInt(0), now));
  }
  // Uses the points applied, not those offered, so points beyond the price stay with the payer.
  if (split.bonusesApplied > 0) {
    insertLedgerRow(db_->studentBonusTransactions(),
                    bonusRow(newId_(), payerId, ticketId, strCat(kTicketPaymentDescription, form.name), BigInt(0),
                             BigInt(split.bonusesApplied), now));
  }
  // Charges the whole money due even when the deposit does not cover it; the shortfall shows as a
  // lower balance.
  if (split.moneyDue > 0) {
    insertLedgerRow(db_->studentMoneyTransactions(),
                    moneyRow(newId_(), payerId, ticketId, strCat(kTicketPaymentDescription, form.name), BigInt(0),
                             BigInt(split.moneyDue), now));
  }
}

// Every unmet condition ends the bonus quietly; the sale goes on.
void TicketsRepository::processReferralBonus(const std::string& payerId, const std::string& ticketId,
                                             std::int64_t moneyDue, DateTime now) const {
  const std::vector<Student> payer = db_->students().select("WHERE \"id\" = ? LIMIT 1", {payerId});
  if (payer.empty()) return;
  // Refers into `payer`, which must stay alive until the bonus row is written.
  const std::optional<std::string>& referrerId = payer.front().referrerId;
  // Trimming only tests for a blank value; the lookup and the ledger row use the id as stored.
  if (!referrerId || text::trim(*referrerId).empty()) return;
  const std::vector<PartnerSetting> settings =
      db_->partnerSettings().select("WHERE \"id\" = ? LIMIT 1", {std::string(PartnerSettings::kGlobalId)});
  if (settings.empty()) return;
  const PartnerSetting& program = settings.front();
  if (program.percent <= 0) return;
  // A limit below 1 means the referral period never ends.
  if (program.maxDays >= 1) {
    // Whole days elapsed since the payer was added, truncated.
    const std::int64_t days = (now - payer.front().createdAt).count() / kSecondsPerDay;
    // The last day counts in full: with a limit of 30, 30 days and 23 hours still earn, 31 days do
    // not.
    if (days > program.maxDays) return;
  }
  // Both factors fit 64 bits, so their product fits 128: no overflow, and
  // the remainder is dropped as the program says.
  const BigInt bonus = BigInt::fromWide(static_cast<__int128>(moneyDue) * program.percent / 100);
  // Dropping the remainder can leave nothing: 3 percent of 30 is 90 / 100, which gives 0, and no
  // empty row is written.
  if (bonus <= BigInt(0)) return;
  // A referrer that names no student (an old or foreign file) earns nothing
  // rather than failing the whole sale on the foreign key; a deleted one is
  // still a student and earns.
  Rows referrer = db_->query("SELECT 1 FROM \"students\" WHERE \"id\" = ? LIMIT 1", {*referrerId});
  if (!referrer.next()) return;
  insertLedgerRow(db_->studentBonusTransactions(),
                  bonusRow(newId_(), *referrerId, ticketId, kReferralBonusDescription, bonus, BigInt(0), now));
}

bool TicketsRepository::updateTicket(const TicketFormModelUpdate& form) const {
  if (form.totalAmount < 0) throw InvalidDataError(kTicketNegativeAmountMessage);
  TicketsCompanion changes;
  changes.name = form.name;
  changes.totalAmount = form.totalAmount;
  // Assigned in both cases, so a form without an end clears the stored one instead of leaving it
  // as it was.
  changes.lastDate = form.lastDate ? std::optional<DateTime>(storedSecond(*form.lastDate)) : std::nullopt;
  changes.updatedAt = now_();
  // An id that matches no ticket changes no row and answers false rather than raising.
  return db_->tickets().updateById(changes, form.id) > 0;
}

// Sets only the flag and the update time. The ticket then drops out of getTickets, while
// watchTicket still delivers it.
bool TicketsRepository::softDelete(const std::string& ticketId) const {
  TicketsCompanion changes;
  changes.isDeleted = true;
  changes.updatedAt = now_();
  return db_->tickets().updateById(changes, ticketId) > 0;
}

Stream<std::optional<TicketModel>> TicketsRepository::watchTicket(std::string ticketId) const {
  return db_->tickets()
      .watchById(std::move(ticketId))
      .map([](const std::vector<Ticket>& rows) {
        // No row for the id becomes an empty value, so a watcher can tell an absent ticket from a
        // deleted one, which arrives with its flag set.
        std::optional<TicketModel> found;
        if (!rows.empty()) found = TicketModel::fromRow(rows.front());
        return found;
      });
}

Stream<std::vector<StudentModel>> TicketsRepository::watchTicketStudents(std::string ticketId) const {
  return watchQuery<std::vector<StudentModel>>(*db_, kTicketStudentsSql, {std::move(ticketId)}, &mapStudents);
}

// The mapper keeps the order of the rows, so newest class first comes from the SQL's ORDER BY
// alone.
Stream<std::vector<TicketAttendedClass>> TicketsRepository::watchTicketAttendedClasses(std::string ticketId) const {
  return watchQuery<std::vector<TicketAttendedClass>>(*db_, kTicketAttendedClassesSql, {std::move(ticketId)},
                                                      &mapAttendedClasses);
}

const Provider<std::shared_ptr<TicketsRepository>> ticketsRepositoryProvider{
    "ticketsRepositoryProvider",
    [](Ref& ref) {
      // No clock is passed, so sales use the default currentDateTime.
      return std::make_shared<TicketsRepository>(
          watchRequiredTenantDatabase(ref, kTenantDatabaseNotInitializedMessage), generateUuidV7);
    },
    tenantScopedOptions()};

}  // namespace klemvora
