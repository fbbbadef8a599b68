// The sale and the tickets repository over a real organization database:
// the payment split and the rows it leaves, the referral bonus, all or
// nothing at every step, validity as stored in three time zones, paging and
// the watched ticket, students and visits.

#include "features/tickets/data/tickets_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/utils/date_extensions.h"
#include "features/tickets/tickets_test_support.h"
#include "platform/errors.h"
#include "support/main_loop.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using testing::CaseName;
using testing::LedgerLine;
using testing::kSaleMoment;
using testing::TicketsWorld;

constexpr const char* kMoney = "student_money_transactions";
constexpr const char* kBonus = "student_bonus_transactions";

// Takes price, bonuses, deposit in that order, unlike TicketPaymentCalculation::fromForm, which
// takes bonuses, deposit, price. The deposit is the raw sum handed over and may exceed what is
// due. The first student is the payer, and the default name reappears in the ledger texts expected
// below.
TicketFormModelCreate form(std::int64_t price, std::int64_t bonuses, std::int64_t deposit,
                           std::vector<std::string> students = {"payer"}, std::string name = "Абонемент") {
  return TicketFormModelCreate{.name = std::move(name),
                               .price = price,
                               .totalAmount = 8,
                               .paidMoney = deposit,
                               .paidBonuses = bonuses,
                               .startDate = dates::Instant{kSaleMoment},
                               .lastDate = std::nullopt,
                               .studentIds = std::move(students)};
}

// ---- the payment split -------------------------------------------------------

struct SplitCase {
  std::string name;
  std::int64_t price;
  std::int64_t bonuses;
  std::int64_t deposit;
  // Debit adds to a balance and credit takes from it; 'm' marks a money row and 'b' a bonus row.
  // For a price of 1000 with 300 bonuses and a deposit of 500, the deposit goes in first as 500,
  // then 300 bonuses and the remaining 700 in money are taken, and the referrer gets 10 % of the
  // 700, which is 70.
  std::vector<LedgerLine> rows;  // in write order
  // The part of the deposit that goes to this ticket, at most the money due: a deposit of 1500
  // against 800 due stores 800, and the other 700 stays on the balance.
  std::int64_t paidMoney;
  std::int64_t paidBonuses;
  std::int64_t moneyBalance;
  std::int64_t bonusBalance;
};
// GoogleTest finds this by argument lookup, so it has to stay in the struct's namespace; without
// it a failure would print the row as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }


// Deposit and payment texts end with the ticket's name, the default one of form(). These strings
// must stand above the tables that copy them, as objects in one file are initialized in written
// order.
const std::string kDeposit = "Внесение средств при покупке абонемента: Абонемент";
const std::string kPayment = "Оплата абонемента: Абонемент";
const std::string kReferral = "Начисление по партнерской программе";

// The payer was added 10 days before the sale by "referrer"; the program
// gives 10 % for 30 days.
const SplitCase kSplitCases[] = {
    {"WorkedExample", 1000, 300, 500,
     {{'m', "payer", 500, 0, kDeposit}, {'b', "payer", 0, 300, kPayment}, {'m', "payer", 0, 700, kPayment},
      {'b', "referrer", 70, 0, kReferral}},
     500, 300, -200, -300},
    {"PriceZeroWithDeposit", 0, 100, 250, {{'m', "payer", 250, 0, kDeposit}}, 0, 0, 250, 0},
    {"BonusesAboveThePrice", 500, 800, 0, {{'b', "payer", 0, 500, kPayment}}, 0, 500, 0, -500},
    {"DepositAboveTheDue", 1000, 200, 1500,
     {{'m', "payer", 1500, 0, kDeposit}, {'b', "payer", 0, 200, kPayment}, {'m', "payer", 0, 800, kPayment},
      {'b', "referrer", 80, 0, kReferral}},
     800, 200, 700, -200},
    {"DepositZero", 700, 0, 0, {{'m', "payer", 0, 700, kPayment}, {'b', "referrer", 70, 0, kReferral}}, 0, 0, -700, 0},
    {"FreeTicketNothingPaid", 0, 0, 0, {}, 0, 0, 0, 0},
};

class SaleSplitTest : public ::testing::TestWithParam<SplitCase> {
 protected:
  TicketsWorld w;
  // The referrer is written before the payer, whose row points to it. The second student is linked
  // to the ticket but must not show up in the ledger.
  void SetUp() override {
    w.student("referrer", "Анна");
    w.student("payer", "Борис", "referrer", kSaleMoment - 10 * 24h);
    w.student("second", "Вера");
    w.partnerProgram(10, 30);
  }
};

// Rows in the sale's order with their sides, words and ticket; the ticket's
// stored amounts; the payer's balances moved by deposit − due and −bonuses.
TEST_P(SaleSplitTest, WritesTheRowsOfTheSplit) {
  const SplitCase& c = GetParam();
  const std::string id = w.repository.createTicket(form(c.price, c.bonuses, c.deposit, {"payer", "second"}));
  EXPECT_EQ(w.ledgerLines(), c.rows);
  // IS NOT also matches a NULL ticket_id, where != would yield NULL and let a row without a ticket
  // slip past. The tail selects rows wrong in ticket, moment or deleted flag, so the expected
  // count is 0.
  const std::string foreign = strCat(" WHERE ticket_id IS NOT '", id, "' OR created_at != ",
                                     std::to_string(kSaleMoment.time_since_epoch().count()), " OR is_deleted != 0");
  EXPECT_EQ(w.count(kMoney + foreign), 0) << "every row carries the ticket and the sale's moment";
  EXPECT_EQ(w.count(kBonus + foreign), 0);
  const std::vector<Ticket> tickets = w.db->tickets().select();
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_EQ(tickets[0].id, id);
  EXPECT_EQ(tickets[0].price, c.price);
  EXPECT_EQ(tickets[0].paidMoney, c.paidMoney);
  EXPECT_EQ(tickets[0].paidBonuses, c.paidBonuses);
  EXPECT_EQ(tickets[0].totalAmount, 8);
  EXPECT_EQ(tickets[0].createdAt, kSaleMoment);
  EXPECT_EQ(w.balance(kMoney, "payer"), c.moneyBalance);
  EXPECT_EQ(w.balance(kBonus, "payer"), c.bonusBalance);
  EXPECT_EQ(w.count("ticket_students"), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaleSplitTest, ::testing::ValuesIn(kSplitCases), CaseName());

TEST(TicketPaymentCalculationTest, TheWorkedExampleAndTheClamps) {
  // Arguments are bonuses, deposit, price, and the result is bonuses used, money due, deposit
  // used. 1000 − 300 leaves 700 due, and the deposit of 500 is below it, so it is used in full.
  EXPECT_EQ(TicketPaymentCalculation::fromForm(300, 500, 1000), (TicketPaymentCalculation{300, 700, 500}));
  // Bonuses are cut first, 800 to 500; nothing is left to pay, so the deposit of 100 counts for 0
  // here.
  EXPECT_EQ(TicketPaymentCalculation::fromForm(800, 100, 500), (TicketPaymentCalculation{500, 0, 0}));
  EXPECT_EQ(TicketPaymentCalculation::fromForm(0, 0, INT64_MAX), (TicketPaymentCalculation{0, INT64_MAX, 0}));
  // Subtracting INT64_MIN from the price would overflow; the result shows that a negative bonus is
  // raised to 0 before the subtraction.
  EXPECT_EQ(TicketPaymentCalculation::fromForm(INT64_MIN, 0, INT64_MAX).moneyDue, INT64_MAX) << "no overflow";
}

// ---- the referral bonus --------------------------------------------------------

struct ReferralCase {
  std::string name;
  // Used as the price with no bonuses and no deposit, so the whole price is due. The reward is
  // counted on money due, not on what was paid in.
  std::int64_t moneyDue;
  std::int64_t percent;
  // Zero lifts the age limit, as the 3650-day row shows.
  std::int64_t maxDays;
  // Counted in whole days: 30 days and 23 hours is still 30 and passes a limit of 30, while 31
  // days does not.
  std::chrono::seconds payerAge;
  std::optional<std::string> referrer;
  std::optional<std::int64_t> bonus;  // none: no row
  bool withoutSettingsRow = false;
};
void PrintTo(const ReferralCase& c, std::ostream* os) { *os << c.name; }


// The reward is rounded down: 10 % of 9 is 0.9, which becomes 0 and writes no row, while 10 and 15
// both give 1. A soft-deleted referrer is still paid, but a null, blank or unknown one ends the
// bonus.
const ReferralCase kReferralCases[] = {
    {"PercentZero", 1000, 0, 0, 24h, "referrer", std::nullopt},
    {"Due9At10Percent", 9, 10, 0, 24h, "referrer", std::nullopt},
    {"Due10At10Percent", 10, 10, 0, 24h, "referrer", 1},
    {"Due15At10Percent", 15, 10, 0, 24h, "referrer", 1},
    {"TenMillionAt100Percent", 10'000'000, 100, 0, 24h, "referrer", 10'000'000},
    {"Aged30Days23HoursWithin30", 1000, 10, 30, 30 * 24h + 23h, "referrer", 100},
    {"Aged31DaysBeyond30", 1000, 10, 30, 31 * 24h, "referrer", std::nullopt},
    {"MaxDaysZeroAnyAge", 1000, 10, 0, 3650 * 24h, "referrer", 100},
    {"ReferrerNull", 1000, 10, 0, 24h, std::nullopt, std::nullopt},
    {"ReferrerEmpty", 1000, 10, 0, 24h, "", std::nullopt},
    {"ReferrerBlanks", 1000, 10, 0, 24h, " \t ", std::nullopt},
    {"ReferrerNamingNoStudent", 1000, 10, 0, 24h, "ghost", std::nullopt},
    {"DeletedReferrerStillEarns", 1000, 10, 0, 24h, "gone", 100},
    {"NoGlobalRow", 1000, 10, 0, 24h, "referrer", std::nullopt, true},
};

class ReferralTest : public ::testing::TestWithParam<ReferralCase> {
 protected:
  TicketsWorld w;
};

// Each unmet condition ends the bonus with no row, and the sale commits.
TEST_P(ReferralTest, CreditsTheReferrerOnlyWhenEveryConditionHolds) {
  const ReferralCase& c = GetParam();
  w.student("referrer", "Анна");
  w.student("gone", "Вера", std::nullopt, kSaleMoment - 24h, true);
  // Only an old or foreign file names a student that does not exist.
  (void)w.db->execute("PRAGMA foreign_keys = OFF");
  w.student("payer", "Борис", c.referrer, kSaleMoment - c.payerAge);
  (void)w.db->execute("PRAGMA foreign_keys = ON");
  w.partnerProgram(c.percent, c.maxDays);
  // Runs after partnerProgram, which fills the settings, so that the sale finds none at all.
  if (c.withoutSettingsRow) (void)w.db->execute("DELETE FROM partner_settings");

  const std::string id = w.repository.createTicket(form(c.moneyDue, 0, 0));
  EXPECT_EQ(w.count(strCat("tickets WHERE id = '", id, "'")), 1) << "the sale commits";
  // In the bonus table a debit is a gain, so this picks the referral rows and skips points a payer
  // spends.
  const std::vector<StudentBonusTransaction> credits =
      w.db->studentBonusTransactions().select("WHERE \"debit\" > 0");
  if (!c.bonus) {
    EXPECT_TRUE(credits.empty());
    return;
  }
  ASSERT_EQ(credits.size(), 1u);
  EXPECT_EQ(credits[0].studentId, c.referrer);
  EXPECT_EQ(credits[0].ticketId, id);
  EXPECT_EQ(credits[0].debit, BigInt(*c.bonus));
  EXPECT_EQ(credits[0].credit, BigInt(0));
  EXPECT_EQ(credits[0].description, kReferral);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferralTest, ::testing::ValuesIn(kReferralCases), CaseName());

// ---- all or nothing --------------------------------------------------------------

struct FaultCase {
  std::string name;
  // A trigger body's table and condition that fails one step of the sale.
  std::string table;
  // Pasted after WHEN in the trigger, where NEW is the row about to be inserted; "1" fails the
  // first insert into the table.
  std::string when;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }


// Debit and credit tell the steps apart within one table: a money debit is the deposit, a money
// credit the payment, a bonus credit the points spent, a bonus debit the referral reward. The link
// case waits until 200 of the 250 links are in, so it fails with much of the sale already written.
const FaultCase kFaultCases[] = {
    {"TicketInsert", "tickets", "1"},
    {"ThirdLinkBatch", "ticket_students",
     "(SELECT COUNT(*) FROM ticket_students WHERE ticket_id = NEW.ticket_id) >= 200"},
    {"DepositRow", kMoney, "NEW.debit > 0"},
    {"BonusPaymentRow", kBonus, "NEW.credit > 0"},
    {"MoneyPaymentRow", kMoney, "NEW.credit > 0"},
    {"ReferralRow", kBonus, "NEW.debit > 0"},
};

class SaleRollbackTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  TicketsWorld w;
  std::vector<std::string> students;
  void SetUp() override {
    w.student("referrer", "Анна");
    w.db->transaction([&] {
      for (int i = 0; i < 250; ++i) {
        students.push_back(strCat("s", std::to_string(1000 + i)));
        // Only the first student, the payer, has a referrer, which gives the sale exactly one
        // referral row.
        w.student(students.back(), "Студент", i == 0 ? std::optional<std::string>("referrer") : std::nullopt);
      }
    });
    w.partnerProgram(10, 0);
  }
  // Same order as the columns of the watched query below, so both can be compared with the same
  // vectors.
  [[nodiscard]] std::vector<std::int64_t> counts() const {
    return {w.count("tickets"), w.count("ticket_students"), w.count(kMoney), w.count(kBonus)};
  }
};

// A failure at any step of a 250-student sale leaves no row of it, and no
// watcher ever sees a part of it; the same sale without the fault is seen
// whole, by one re-run.
TEST_P(SaleRollbackTest, AFailedStepLeavesNothingAndWatchersSeeOnlyWholeSales) {
  const FaultCase& c = GetParam();
  std::vector<std::vector<std::int64_t>> seen;
  Subscription watching =
      watchQuery<std::vector<std::int64_t>>(
          *w.db,
          "SELECT (SELECT COUNT(*) FROM tickets), (SELECT COUNT(*) FROM ticket_students), (SELECT COUNT(*) FROM "
          "student_money_transactions), (SELECT COUNT(*) FROM student_bonus_transactions)",
          {},
          [](Rows& rows) {
            std::vector<std::int64_t> out;
            if (rows.next()) {
              for (int i = 0; i < 4; ++i) out.push_back(*rows.row().int64At(i));
            }
            return out;
          })
          .listen({[&](const std::vector<std::int64_t>& v) { seen.push_back(v); }, nullptr});
  // The first result, all zeros, has to arrive before the fault; otherwise the watcher might first
  // run after the sale and the check would prove nothing about it.
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return !seen.empty(); }));

  (void)w.db->execute(strCat("CREATE TEMP TRIGGER forced_failure BEFORE INSERT ON main.", c.table, " WHEN ", c.when,
                             " BEGIN SELECT RAISE(ABORT, 'forced failure'); END"));
  // RAISE(ABORT) undoes only the failing insert and leaves the transaction open, so the rows of
  // the earlier steps go away only if the sale itself rolls back.
  EXPECT_ANY_THROW((void)w.repository.createTicket(form(1000, 300, 500, students)));
  EXPECT_EQ(counts(), (std::vector<std::int64_t>{0, 0, 0, 0}));
  EXPECT_FALSE(w.db->inTransaction());
  testing::drainMainLoop();
  for (const auto& v : seen) EXPECT_EQ(v, (std::vector<std::int64_t>{0, 0, 0, 0})) << "never a part of the sale";
  // Taken after the drain, so a late re-run from the failed sale is not counted as one from the
  // good sale.
  const std::size_t runsBefore = seen.size();

  (void)w.db->execute("DROP TRIGGER temp.forced_failure");
  (void)w.repository.createTicket(form(1000, 300, 500, students));
  // One ticket, 250 links, two money rows (deposit 500, payment 700) and two bonus rows (300
  // spent, 70 to the referrer).
  const std::vector<std::int64_t> whole{1, 250, 2, 2};
  EXPECT_EQ(counts(), whole);
  testing::drainMainLoop();
  ASSERT_EQ(seen.size(), runsBefore + 1) << "one re-run for the whole sale";
  EXPECT_EQ(seen.back(), whole);
}

INSTANTIATE_TEST_SUITE_P(Steps, SaleRollbackTest, ::testing::ValuesIn(kFaultCases), CaseName());

// The last guard of money rows: a negative amount is refused before the
// transaction, with a Russian message, and nothing is written.
TEST(TicketSaleGuardTest, NegativeAmountsAreRefusedBeforeAnyWrite) {
  TicketsWorld w;
  w.student("payer", "Борис");
  for (auto change : std::vector<std::function<void(TicketFormModelCreate&)>>{
           [](TicketFormModelCreate& f) { f.price = -1; }, [](TicketFormModelCreate& f) { f.paidMoney = -1; },
           [](TicketFormModelCreate& f) { f.paidBonuses = -1; }, [](TicketFormModelCreate& f) { f.totalAmount = -1; }}) {
    TicketFormModelCreate f = form(100, 0, 100);
    change(f);
    try {
      (void)w.repository.createTicket(f);
      ADD_FAILURE() << "a negative amount was sold";
    } catch (const InvalidDataError& e) {
      EXPECT_STREQ(e.what(), kTicketNegativeAmountMessage);
    }
  }
  EXPECT_EQ(w.count("tickets"), 0);
  EXPECT_EQ(w.nextId, 0) << "not even an id was made";
  // No ticket has the id x, and an edit of an unknown id normally answers false; the throw shows
  // that the amount is checked before the row is looked for.
  EXPECT_THROW((void)w.repository.updateTicket({.id = "x", .name = "А", .totalAmount = -1}), InvalidDataError);
}

// ---- validity as stored ---------------------------------------------------------

class ValidityTest : public ::testing::TestWithParam<const char*> {};

// The chosen first and last local days come back as they were chosen: the
// start at local midnight, the end at 23:59:59 of the last day, never rounded
// into the next one, across a clock change too.
TEST_P(ValidityTest, StartAndEndStayOnTheChosenLocalDays) {
  TicketsWorld w(GetParam());
  using std::chrono::October;
  using std::chrono::year_month_day;
  // Berlin sets its clocks back on 25 October 2026, inside this range, and in Auckland local
  // midnight falls on the previous UTC day, so a day taken from UTC would come out wrong.
  const year_month_day first{std::chrono::year{2026}, October, std::chrono::day{20}};
  const year_month_day last{std::chrono::year{2026}, October, std::chrono::day{26}};
  TicketFormModelCreate f = form(0, 0, 0, {});
  f.startDate = DateTimeNormalization::atStartOfDay(first);
  f.lastDate = DateTimeNormalization::atEndOfDay(last);
  const std::string id = w.repository.createTicket(f);

  const std::vector<TicketModel> page = w.repository.getTickets({}, 0);
  ASSERT_EQ(page.size(), 1u);
  const TicketModel& t = page[0];
  EXPECT_EQ(t.id, id);
  EXPECT_EQ(t.startDateRu(), "20.10.2026");
  EXPECT_EQ(t.lastDateRu(), "26.10.2026");
  EXPECT_EQ(DateTimeFormatter::rusDateTime(dates::Instant{t.startDate}), "20.10.2026 00:00");
  const auto lastLocal = dates::toLocal(dates::Instant{*t.lastDate});
  const auto timeOfDay = lastLocal - std::chrono::floor<std::chrono::days>(lastLocal);
  EXPECT_EQ(timeOfDay, 24h - 1s);
  const year_month_day next{std::chrono::year{2026}, October, std::chrono::day{27}};
  EXPECT_EQ(dates::Instant{*t.lastDate + 1s}, DateTimeNormalization::atStartOfDay(next));
}

// Zone names contain a slash, which GoogleTest does not accept in a test name, hence the name
// generator.
INSTANTIATE_TEST_SUITE_P(Zones, ValidityTest,
                         ::testing::Values("Europe/Moscow", "Europe/Berlin", "Pacific/Auckland"),
                         testing::TextName());

// ---- paging -----------------------------------------------------------------------

// Only the student's tickets, whatever the link's deleted flag; a range of
// one day takes both of its ends and nothing outside.
TEST(GetTicketsTest, StudentFilterAndASameDayRange) {
  TicketsWorld w("Europe/Berlin");
  w.student("a", "Анна");
  w.student("b", "Борис");
  const DateTime dayStart = toDateTime(DateTimeNormalization::atStartOfDay(dates::Instant{kSaleMoment}));
  std::vector<std::string> ids;
  // Two sales sit just inside the day, at its first and last second, two just outside it, and one
  // in between belongs to the other student.
  for (const auto& [at, who] : std::vector<std::pair<DateTime, std::string>>{{dayStart - 1s, "a"},
                                                                            {dayStart, "a"},
                                                                            {dayStart + 5h, "b"},
                                                                            {dayStart + 24h - 1s, "a"},
                                                                            {dayStart + 24h, "a"}}) {
    w.clock = at;
    ids.push_back(w.repository.createTicket(form(0, 0, 0, {who})));
  }
  (void)w.db->execute("UPDATE ticket_students SET is_deleted = 1 WHERE ticket_id = ?", {ids[1]});

  auto idsOf = [](const std::vector<TicketModel>& page) {
    std::vector<std::string> out;
    for (const TicketModel& t : page) out.push_back(t.id);
    return out;
  };
  // Newest first. ids[1] stays although its link was marked deleted above, and ids[2] is missing
  // because it was sold to b.
  EXPECT_EQ(idsOf(w.repository.getTickets({.studentId = "a"}, 0)),
            (std::vector<std::string>{ids[4], ids[3], ids[1], ids[0]}));
  const TicketsFilterModel oneDay{.from = DateTimeNormalization::atStartOfDay(dates::Instant{kSaleMoment}),
                                  .to = DateTimeNormalization::atEndOfDay(dates::Instant{kSaleMoment})};
  EXPECT_EQ(idsOf(w.repository.getTickets(oneDay, 0)), (std::vector<std::string>{ids[3], ids[2], ids[1]}));
  EXPECT_EQ(idsOf(w.repository.getTickets(oneDay.copyWith({.studentId = FilterValue<std::optional<std::string>>{"b"}}), 0)),
            (std::vector<std::string>{ids[2]}));

  ASSERT_TRUE(w.repository.softDelete(ids[3]));
  EXPECT_EQ(idsOf(w.repository.getTickets(oneDay, 0)), (std::vector<std::string>{ids[2], ids[1]}));
}

// 25 tickets sold in one second: two pages hold each exactly once.
TEST(GetTicketsTest, TicketsOfOneSecondNeitherRepeatNorVanishAcrossPages) {
  TicketsWorld w;
  std::set<std::string> sold;
  // The clock is not moved, so the sales share one creation time and paging cannot rely on it
  // alone for a fixed order.
  for (int i = 0; i < 25; ++i) sold.insert(w.repository.createTicket(form(0, 0, 0, {})));
  std::vector<TicketModel> pages = w.repository.getTickets({}, 0);
  ASSERT_EQ(pages.size(), 20u);
  // The second argument is a row offset, not a page number: 20 skips the first full page.
  const std::vector<TicketModel> second = w.repository.getTickets({}, 20);
  ASSERT_EQ(second.size(), 5u);
  pages.insert(pages.end(), second.begin(), second.end());
  std::set<std::string> listed;
  for (const TicketModel& t : pages) listed.insert(t.id);
  EXPECT_EQ(listed, sold);
  // sold is sorted by text, so its last element is the greatest id; with equal times the larger id
  // comes first.
  EXPECT_EQ(pages.front().id, *sold.rbegin()) << "the last made first";
}

// ---- edits ----------------------------------------------------------------------

TEST(TicketEditsTest, UpdateAndSoftDeleteAnswerWhetherARowChanged) {
  TicketsWorld w;
  w.student("payer", "Борис");
  TicketFormModelCreate f = form(1000, 0, 1000);
  f.lastDate = dates::Instant{kSaleMoment + 24h * 30};
  const std::string id = w.repository.createTicket(f);

  w.clock = kSaleMoment + 1h;
  EXPECT_TRUE(w.repository.updateTicket({.id = id, .name = "Новое имя", .totalAmount = 12, .lastDate = std::nullopt}));
  Ticket row = w.db->tickets().select().front();
  EXPECT_EQ(row.name, "Новое имя");
  EXPECT_EQ(row.totalAmount, 12);
  EXPECT_EQ(row.lastDate, std::nullopt) << "no end clears it";
  EXPECT_EQ(row.updatedAt, kSaleMoment + 1h);
  EXPECT_EQ(row.price, 1000);
  EXPECT_EQ(row.paidMoney, 1000);
  EXPECT_FALSE(w.repository.updateTicket({.id = "unknown", .name = "А"}));

  EXPECT_TRUE(w.repository.softDelete(id));
  EXPECT_FALSE(w.repository.softDelete("unknown"));
  EXPECT_TRUE(w.db->tickets().select().front().isDeleted);
  EXPECT_EQ(w.count("ticket_students"), 1) << "links stay";
  // The two rows are the deposit of 1000 and the payment of 1000.
  EXPECT_EQ(w.count(kMoney), 2) << "ledger rows stay, nothing refunded";
  EXPECT_TRUE(w.repository.updateTicket({.id = id, .name = "Ещё", .totalAmount = 1})) << "a deleted ticket edits";
}

// ---- watched ticket, students and visits ------------------------------------------

template <class T>
struct Latest {
  // Declared before the subscription, so it exists if listen calls back at once, and it outlives
  // the subscription on destruction.
  std::vector<T> values;
  Subscription subscription;
  // The callback holds this, so the object must stay where it was built; copying or moving it
  // would leave values filling up in the old one.
  explicit Latest(const Stream<T>& stream)
      : subscription(stream.listen({[this](const T& v) { values.push_back(v); }, nullptr})) {}
};

TEST(TicketWatchesTest, TicketAndStudentsFollowWrites) {
  TicketsWorld w;
  // The ids sort against the link order, a-second before z-payer, so a list ordered by id would
  // fail the payer-first check.
  w.student("z-payer", "Яна");
  w.student("a-second", "Анна", std::nullopt, kSaleMoment, true);
  const std::string id = w.repository.createTicket(form(0, 0, 0, {"z-payer", "a-second"}));
  Latest ticket(w.repository.watchTicket(id));
  Latest students(w.repository.watchTicketStudents(id));
  Latest missing(w.repository.watchTicket("unknown"));
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return !ticket.values.empty() && !students.values.empty(); }));
  ASSERT_TRUE(ticket.values.back().has_value());
  EXPECT_FALSE(ticket.values.back()->isDeleted);
  ASSERT_EQ(students.values.back().size(), 2u);
  EXPECT_EQ(students.values.back()[0].id, "z-payer") << "the payer first, in link order";
  EXPECT_TRUE(students.values.back()[1].isDeleted);
  ASSERT_EQ(missing.values.size(), 1u);
  EXPECT_EQ(missing.values[0], std::nullopt);

  ASSERT_TRUE(w.repository.softDelete(id));
  // A soft-deleted ticket is still delivered, with its flag set, and does not turn into an empty
  // value.
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return ticket.values.back()->isDeleted; }));
}

TEST(TicketWatchesTest, VisitsGroupByClassNewestFirstWithoutRemovedVisits) {
  TicketsWorld w;
  w.student("a", "Анна", std::nullopt, kSaleMoment, false, "Петрова");
  w.student("b", "Борис");
  const std::string id = w.repository.createTicket(form(0, 0, 0, {"a", "b"}));
  auto addClass = [&](const std::string& classId, const std::string& start) {
    (void)w.db->classes().insert(
        ClassesCompanion::insert(classId, "Йога " + classId, start, start, kSaleMoment, kSaleMoment));
  };
  auto visit = [&](const std::string& visitId, const std::string& classId, const std::string& start,
                   const std::string& student, bool removed = false) {
    (void)w.db->attendedClasses().insert(AttendedClassesCompanion::insert(
        visitId, start, "Йога " + classId, "Абонемент", classId, id, student, kSaleMoment, kSaleMoment, removed));
  };
  addClass("c1", "2026-03-11T10:00:00.000");
  addClass("c2", "2026-03-12T18:30:00.000");
  addClass("c3", "2026-03-13T09:00:00.000");
  visit("v1", "c1", "2026-03-11T10:00:00.000", "b");
  visit("v2", "c2", "2026-03-12T18:30:00.000", "b");
  visit("v3", "c1", "2026-03-11T10:00:00.000", "a");
  // The latest class of the three, so if the removed visit counted, c3 would lead the list.
  visit("v4", "c3", "2026-03-13T09:00:00.000", "a", true);

  Latest classes(w.repository.watchTicketAttendedClasses(id));
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return !classes.values.empty(); }));
  const std::vector<TicketAttendedClass>& got = classes.values.back();
  ASSERT_EQ(got.size(), 2u) << "a removed visit uses no class";
  EXPECT_EQ(got[0].className, "Йога c2");
  EXPECT_EQ(got[0].classStartAtDateRu(), "12.03.2026");
  EXPECT_EQ(got[0].classStartAtTimeRu(), "18:30");
  EXPECT_EQ(got[1].className, "Йога c1");
  ASSERT_EQ(got[1].students.size(), 2u) << "two students on one class make one entry";
  // Visits decide the order within a class: b's v1 comes before a's v3, although a is linked to
  // the ticket first.
  EXPECT_EQ(got[1].students[0].fullName(), "Борис");
  EXPECT_EQ(got[1].students[1].fullName(), "Анна Петрова");

  (void)w.db->execute("UPDATE attended_classes SET is_deleted = 0 WHERE id = 'v4'");
  // The plain UPDATE above bypasses the repository, so the change is announced by hand and the
  // watched query runs again.
  w.db->notifyUpdates({{"attended_classes", UpdateKind::kUpdate}});
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return classes.values.back().size() == 3; }));
  EXPECT_EQ(classes.values.back()[0].className, "Йога c3");
}

TEST(TicketModelTest, TextGetters) {
  testing::TicketsWorld w("Europe/Moscow");  // fixes the zone
  // Zero and missing values have words of their own: price 0 reads as free, amount 0 as unlimited,
  // no last date as an infinity sign. The 12:00 below is kSaleMoment in Moscow time.
  TicketModel t{.price = 0, .totalAmount = 0, .startDate = kSaleMoment, .createdAt = kSaleMoment};
  EXPECT_EQ(t.priceText(), "бесплатно");
  EXPECT_EQ(t.totalAmountText(), "не ограничено");
  EXPECT_EQ(t.lastDateRu(), "∞");
  EXPECT_EQ(t.createdAtRu(), "10.03.2026 12:00");
  t.price = 1500;
  t.totalAmount = 8;
  t.lastDate = kSaleMoment + 24h;
  EXPECT_EQ(t.priceText(), "1500");
  EXPECT_EQ(t.totalAmountText(), "8");
  EXPECT_EQ(t.lastDateRu(), "11.03.2026");
}

}  // namespace
}  // namespace klemvora
