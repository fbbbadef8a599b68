#include "features/ledgers/data/ledger_transactions_repository.h"

#include <chrono>
#include <utility>

#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

// Above this many rows of one student, the newest-first walk beats the sort.
constexpr std::int64_t kWalkFromStudentRows = 1000;

std::int64_t wholeSeconds(dates::Instant instant) {
  return std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
}

// The row and its student under the table names as prefixes; the student is
// left out when the join found none.
template <class Ledger>
std::vector<LedgerTransactionModel<Ledger>> mapRows(Rows& rows) {
  const auto row = Table<LedgerTransactions<Ledger>>::reader(rows, Ledger::kSqlName);
  const auto student = StudentsTable::reader(rows, "students");
  std::vector<LedgerTransactionModel<Ledger>> out;
  while (rows.next()) {
    out.push_back(LedgerTransactionModel<Ledger>::fromRow(row.read(rows.row()), student.readOptional(rows.row())));
  }
  return out;
}

template <class Ledger>
std::optional<LedgerTransactionModel<Ledger>> mapFirst(Rows& rows) {
  std::vector<LedgerTransactionModel<Ledger>> all = mapRows<Ledger>(rows);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

template <class Ledger>
std::string head(const TenantDatabase& db) {
  const std::string table = quoteSqlIdentifier(Ledger::kSqlName);
  return strCat("SELECT ", LedgerTraits<Ledger>::table(db).selectColumns(), ", ", db.students().selectColumns(),
                " FROM ", table, " LEFT OUTER JOIN \"students\" ON \"students\".\"id\" = ", table, ".\"student_id\"");
}

}  // namespace

template <class Ledger>
LedgerTransactionsRepository<Ledger>::LedgerTransactionsRepository(std::shared_ptr<TenantDatabase> db,
                                                                   IdGenerator newId, Clock now)
    : db_(std::move(db)), newId_(std::move(newId)), now_(std::move(now)) {}

template <class Ledger>
std::vector<LedgerTransactionModel<Ledger>> LedgerTransactionsRepository<Ledger>::getPage(const Filter& filter,
                                                                                         std::int64_t offset) const {
  return queryPage(filter, nullptr, offset);
}

template <class Ledger>
std::vector<LedgerTransactionModel<Ledger>> LedgerTransactionsRepository<Ledger>::getPageAfter(
    const Filter& filter, const Model& last) const {
  return queryPage(filter, &last, 0);
}

template <class Ledger>
std::vector<LedgerTransactionModel<Ledger>> LedgerTransactionsRepository<Ledger>::queryPage(
    const Filter& filter, const Model* after, std::int64_t offset) const {
  const std::string table = quoteSqlIdentifier(Ledger::kSqlName);
  // "+" keeps the is_deleted index, which matches nearly every row, from
  // being chosen over the created_at index that gives the order.
  std::string sql = strCat(head<Ledger>(*db_), " WHERE +", table, ".\"is_deleted\" = 0");
  SqlParams params;
  if (filter.studentId()) {
    // A student with few rows is found through the student_id index and
    // sorted; one with many (a sale writes three rows) is found by walking
    // the created_at index newest first, which stops after a page instead
    // of sorting tens of thousands of rows. The count reads the index only,
    // and stops once past the bound: a student with 50,000 rows costs no
    // more to tell than one with 1,001.
    std::int64_t rowsOfStudent = 0;
    {
      Rows count = db_->query(strCat("SELECT COUNT(*) FROM (SELECT 1 FROM ", table, " WHERE \"student_id\" = ? LIMIT ",
                                     std::to_string(kWalkFromStudentRows + 1), ")"),
                              {*filter.studentId()});
      if (count.next()) rowsOfStudent = count.row().int64At(0).value_or(0);
    }
    sql += strCat(" AND ", rowsOfStudent > kWalkFromStudentRows ? "+" : "", table, ".\"student_id\" = ?");
    params.emplace_back(*filter.studentId());
  }
  // Stored times are whole seconds; the bounds are cut to whole seconds too,
  // so the last second of a day (23:59:59) is inside its end bound.
  if (filter.from()) {
    sql += strCat(" AND ", table, ".\"created_at\" >= ?");
    params.emplace_back(wholeSeconds(*filter.from()));
  }
  if (filter.to()) {
    sql += strCat(" AND ", table, ".\"created_at\" <= ?");
    params.emplace_back(wholeSeconds(*filter.to()));
  }
  if (filter.type() == LedgerTransactionType::credit) sql += strCat(" AND ", table, ".\"credit\" > 0");
  if (filter.type() == LedgerTransactionType::debit) sql += strCat(" AND ", table, ".\"debit\" > 0");
  if (after != nullptr) {
    // Strictly after the last row in (created_at DESC, id DESC) order; the
    // leading bound lets the created_at index seek to it.
    sql += strCat(" AND ", table, ".\"created_at\" <= ? AND (", table, ".\"created_at\" < ? OR ", table,
                  ".\"id\" < ?)");
    params.emplace_back(after->createdAt);
    params.emplace_back(after->createdAt);
    params.emplace_back(after->id);
  }
  sql += strCat(" ORDER BY ", table, ".\"created_at\" DESC, ", table, ".\"id\" DESC LIMIT ?");
  params.emplace_back(kPageSize);
  if (after == nullptr) {
    sql += " OFFSET ?";
    params.emplace_back(offset);
  }
  Rows rows = db_->query(sql, params);
  return mapRows<Ledger>(rows);
}

template <class Ledger>
void LedgerTransactionsRepository<Ledger>::create(const Form& form) const {
  const DateTime now = now_();
  (void)LedgerTraits<Ledger>::table(*db_).insert(LedgerTransactionsCompanion<Ledger>::insert(
      newId_(), now, now, form.description, form.debit, form.credit, std::optional<std::string>(form.studentId),
      std::optional<std::string>(), false));
}

template <class Ledger>
std::int64_t LedgerTransactionsRepository<Ledger>::update(const std::string& id, const Form& form) const {
  LedgerTransactionsCompanion<Ledger> changes;
  changes.description = form.description;
  changes.debit = form.debit;
  changes.credit = form.credit;
  changes.updatedAt = now_();
  return LedgerTraits<Ledger>::table(*db_).updateById(changes, id);
}

template <class Ledger>
void LedgerTransactionsRepository<Ledger>::softDelete(const std::string& id) const {
  LedgerTransactionsCompanion<Ledger> changes;
  changes.isDeleted = true;
  changes.updatedAt = now_();
  (void)LedgerTraits<Ledger>::table(*db_).updateById(changes, id);
}

template <class Ledger>
BigInt LedgerTransactionsRepository<Ledger>::balanceOf(const std::string& studentId) const {
  const std::string table = quoteSqlIdentifier(Ledger::kSqlName);
  // Each side summed apart, and the difference taken here: no 64-bit
  // subtraction in SQL to overflow. The "+" keeps SQLite off the deleted
  // flag's index, which it chose on an unanalysed file and then read every
  // live row of the ledger (over a second at a million rows) instead of the
  // student's few.
  Rows rows = db_->query(strCat("SELECT COALESCE(SUM(\"debit\"), 0), COALESCE(SUM(\"credit\"), 0) FROM ", table,
                                " WHERE \"student_id\" = ? AND +\"is_deleted\" = 0"),
                         {studentId});
  if (!rows.next()) return BigInt(0);
  return BigInt(rows.row().int64At(0).value_or(0)) - BigInt(rows.row().int64At(1).value_or(0));
}

template <class Ledger>
Stream<std::optional<LedgerTransactionModel<Ledger>>> LedgerTransactionsRepository<Ledger>::watchTransactionById(
    const std::string& id) const {
  const std::string table = quoteSqlIdentifier(Ledger::kSqlName);
  // One row of the ledger, and its student through the join (any student's
  // change runs it again); writes of other rows leave it as it is.
  return watchQuery<std::optional<Model>>(
      *db_, strCat(head<Ledger>(*db_), " WHERE ", table, ".\"id\" = ? AND ", table, ".\"is_deleted\" = 0 LIMIT 1"),
      {id}, &mapFirst<Ledger>, WatchedRow{std::string(Ledger::kSqlName), id});
}

template <class Ledger>
const Provider<std::shared_ptr<LedgerTransactionsRepository<Ledger>>>& ledgerRepositoryProvider() {
  static const Provider<std::shared_ptr<LedgerTransactionsRepository<Ledger>>> provider{
      std::string(LedgerTraits<Ledger>::kRepositoryProviderName),
      [](Ref& ref) -> std::shared_ptr<LedgerTransactionsRepository<Ledger>> {
        std::shared_ptr<TenantDatabase> db = watchLoadedTenantDatabase(ref);
        if (!db) return nullptr;
        return std::make_shared<LedgerTransactionsRepository<Ledger>>(std::move(db), generateUuidV7);
      },
      tenantScopedOptions()};
  return provider;
}

template class LedgerTransactionsRepository<MoneyLedger>;
template class LedgerTransactionsRepository<BonusLedger>;
template const Provider<std::shared_ptr<LedgerTransactionsRepository<MoneyLedger>>>&
ledgerRepositoryProvider<MoneyLedger>();
template const Provider<std::shared_ptr<LedgerTransactionsRepository<BonusLedger>>>&
ledgerRepositoryProvider<BonusLedger>();

}  // namespace klemvora
