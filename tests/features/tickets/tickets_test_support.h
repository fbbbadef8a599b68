#pragma once

// An organization's database in a temporary folder with a tickets repository
// on it: a clock the test moves, ids that count up in the order they are
// made (so the sale's rows can be listed in write order), and short ways to
// put students, settings and visits in place by hand.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/app_database.h"
#include "platform/str_cat.h"
#include "features/tickets/data/tickets_repository.h"
#include "support/temp_dir.h"

namespace klemvora::testing {

// 2026-03-10 09:00:00 UTC: the sale's moment unless a test moves it.
inline const DateTime kSaleMoment = DateTime(std::chrono::seconds(1773133200));

// One ledger row of either ledger, as the sale tests compare them.
struct LedgerLine {
  char ledger;  // 'm' money, 'b' bonus
  std::string studentId;
  std::int64_t debit;
  std::int64_t credit;
  std::string description;
  friend bool operator==(const LedgerLine&, const LedgerLine&) = default;
};

inline void PrintTo(const LedgerLine& l, std::ostream* os) {
  *os << l.ledger << " " << l.studentId << " +" << l.debit << " -" << l.credit << " \"" << l.description << "\"";
}

struct TicketsWorld {
  explicit TicketsWorld(const char* zone = "Europe/Moscow") { isolateUserFolders(dir, zone); }

  TempDir dir;
  std::shared_ptr<TenantDatabase> db =
      std::make_shared<TenantDatabase>(std::filesystem::path(dir.path()) / "support", "org_tickets", "tenant-key");
  DateTime clock = kSaleMoment;
  int nextId = 0;
  TicketsRepository repository{db, [this] { return newId(); }, [this] { return clock; }};

  // "id-000001", "id-000002"...: text order is the order of making.
  std::string newId() {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "id-%06d", ++nextId);
    return buffer;
  }

  void student(const std::string& id, const std::string& first, std::optional<std::string> referrer = std::nullopt,
               DateTime createdAt = kSaleMoment - std::chrono::days(1), bool deleted = false,
               std::optional<std::string> last = std::nullopt) const {
    (void)db->students().insert(StudentsCompanion::insert(id, first, createdAt, createdAt, std::move(last),
                                                          std::optional<std::string>(), 0,
                                                          std::optional<CalendarDate>(), std::move(referrer), deleted));
  }

  void partnerProgram(std::int64_t percent, std::int64_t maxDays) const {
    db->partnerSettings().upsert(
        PartnerSetting{std::string(PartnerSettings::kGlobalId), percent, maxDays, kSaleMoment, kSaleMoment});
  }

  // Every row of both ledgers in the order the sale wrote them.
  [[nodiscard]] std::vector<LedgerLine> ledgerLines() const {
    Rows rows = db->query(
        "SELECT 'm', \"id\", \"student_id\", \"debit\", \"credit\", \"description\", \"ticket_id\" FROM "
        "\"student_money_transactions\" UNION ALL SELECT 'b', \"id\", \"student_id\", \"debit\", \"credit\", "
        "\"description\", \"ticket_id\" FROM \"student_bonus_transactions\" ORDER BY 2");
    std::vector<LedgerLine> lines;
    while (rows.next()) {
      const ResultRow& r = rows.row();
      lines.push_back({r.textAt(0)->front(), r.textAt(2).value_or("<null>"), *r.int64At(3), *r.int64At(4),
                       r.textAt(5).value_or("")});
    }
    return lines;
  }

  // SUM(debit) - SUM(credit) of the student's live rows of a ledger.
  [[nodiscard]] std::int64_t balance(const char* ledger, const std::string& studentId) const {
    Rows rows = db->query(strCat("SELECT COALESCE(SUM(\"debit\") - SUM(\"credit\"), 0) FROM \"", ledger,
                                 "\" WHERE \"student_id\" = ? AND \"is_deleted\" = 0"),
                          {studentId});
    return rows.next() ? rows.row().int64At(0).value_or(0) : -1;
  }

  [[nodiscard]] std::int64_t count(const std::string& from) const {
    Rows rows = db->query("SELECT COUNT(*) FROM " + from);
    return rows.next() ? rows.row().int64At(0).value_or(-1) : -1;
  }
};

}  // namespace klemvora::testing
