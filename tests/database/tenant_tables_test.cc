// The tables of an organization's database on a real file: defaults of a
// minimal insert, length limits, required fields, the constraints SQLite
// enforces, ledger amounts at the edge of 64 bits, and which watched queries
// re-run after a write.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "database/app_database.h"
#include "database/test_support.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;
using testing::StatementCounter;
using testing::TempDir;

const DateTime kAt = DateTime(std::chrono::seconds(1714550400));  // 2024-05-01 08:00 UTC
const DateTime kLater = kAt + std::chrono::hours(1);
constexpr const char* kStart = "2024-05-01T10:00:00.000";
constexpr const char* kEnd = "2024-05-01T11:00:00.000";

class TenantTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::isolateUserFolders(dir);
    (void)db.students().insert(StudentsCompanion::insert("s1", "Анна", kAt, kAt));
    (void)db.tickets().insert(TicketsCompanion::insert("t1", "Абонемент", 1000, 0, kAt, kAt, kAt));
    (void)db.classes().insert(ClassesCompanion::insert("c1", "Йога", kStart, kEnd, kAt, kAt));
  }

  void expectConstraint(const std::function<void()>& write, int extendedCode, const char* what) {
    try {
      write();
      ADD_FAILURE() << what << ": written";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.extendedCode(), extendedCode) << what << ": " << e.what();
    }
  }

  std::int64_t count(const std::string& table) {
    Rows rows = db.query(strCat("SELECT count(*) FROM ", table));
    EXPECT_TRUE(rows.next());
    return *rows.row().int64At(0);
  }

  TempDir dir;
  TenantDatabase db{std::filesystem::path(dir.path()) / "support", "org_t", "tenant-key"};
};

// An insert of the required fields alone stores every column's default.
TEST_F(TenantTablesTest, MinimalInsertsStoreTheDefaults) {
  EXPECT_EQ(db.students().select("WHERE id = 's1'").at(0),
            (Student{"s1", "Анна", std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt, kAt, kAt, false}));
  EXPECT_EQ(db.tickets().select("WHERE id = 't1'").at(0),
            (Ticket{"t1", "Абонемент", 0, 1000, 0, 0, kAt, std::nullopt, kAt, kAt, false}));
  EXPECT_EQ(db.classes().select("WHERE id = 'c1'").at(0),
            (ClassEntity{"c1", "Йога", "", std::nullopt, kStart, kEnd, kAt, kAt, false}));

  (void)db.studentPhones().insert(StudentPhonesCompanion::insert("p1", "123", "s1", kAt, kLater));
  EXPECT_EQ(db.studentPhones().select().at(0), (StudentPhone{"p1", "123", "", "s1", kAt, kLater, false}));

  (void)db.ticketTemplates().insert(TicketTemplatesCompanion::insert("tt1", "Разовый", kAt, kAt));
  EXPECT_EQ(db.ticketTemplates().select().at(0),
            (TicketTemplate{"tt1", "Разовый", "", 0, 0, 1, 0, 1, kAt, kAt, false}));

  (void)db.ticketStudents().insert(TicketStudentsCompanion::insert("ts1", kAt, kAt));
  EXPECT_EQ(db.ticketStudents().select().at(0), (TicketStudent{"ts1", std::nullopt, std::nullopt, kAt, kAt, false}));

  (void)db.studentMoneyTransactions().insert(StudentMoneyTransactionsCompanion::insert("m1", kAt, kAt));
  EXPECT_EQ(db.studentMoneyTransactions().select().at(0),
            (StudentMoneyTransaction{"m1", "", 0, 0, std::nullopt, std::nullopt, kAt, kAt, false}));
  (void)db.studentBonusTransactions().insert(StudentBonusTransactionsCompanion::insert("b1", kAt, kAt));
  EXPECT_EQ(db.studentBonusTransactions().select().at(0),
            (StudentBonusTransaction{"b1", "", 0, 0, std::nullopt, std::nullopt, kAt, kAt, false}));

  (void)db.attendedClasses().insert(
      AttendedClassesCompanion::insert("a1", kStart, "Йога", "Абонемент", "c1", "t1", "s1", kAt, kAt));
  EXPECT_EQ(db.attendedClasses().select().at(0),
            (AttendedClassEntity{"a1", kStart, "Йога", "Абонемент", "c1", "t1", "s1", kAt, kAt, false}));

  // SQLite picks the row number when the insert leaves `id` out.
  (void)db.organizationMetas().insert(OrganizationMetasCompanion::insert("Школа", Bytes{7}, kAt));
  EXPECT_EQ(db.organizationMetas().select().at(0), (OrganizationMeta{1, "Школа", Bytes{7}, kAt}));

  // Even the key of the settings row has a default.
  EXPECT_EQ(db.partnerSettings().deleteWhere("id = 'global'"), 1);
  PartnerSettingsCompanion settings;
  settings.createdAt = kAt;
  settings.updatedAt = kLater;
  (void)db.partnerSettings().insert(settings);
  EXPECT_EQ(db.partnerSettings().select().at(0), (PartnerSetting{"global", 0, 0, kAt, kLater}));
}

// Every length-limited column, at and just beyond each limit. The limits count
// UTF-16 code units, not bytes: "ж" is two bytes and one unit.
TEST_F(TenantTablesTest, LengthLimitsOfEveryLimitedColumn) {
  using Write = std::function<void(const std::string& id, const std::string& text)>;
  struct Case {
    const char* field;
    std::size_t min;  // 0: no minimum
    std::size_t max;
    Write write;
  };
  const std::vector<Case> cases = {
      {"firstName", 1, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.students().insert(StudentsCompanion::insert(id, text, kAt, kAt));
       }},
      {"lastName", 0, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.students().insert(StudentsCompanion::insert(id, "A", kAt, kAt, text));
       }},
      {"middleName", 0, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.students().insert(StudentsCompanion::insert(id, "A", kAt, kAt, {}, text));
       }},
      {"number", 3, 30,
       [&](const std::string& id, const std::string& text) {
         (void)db.studentPhones().insert(StudentPhonesCompanion::insert(id, text, "s1", kAt, kAt));
       }},
      {"comment", 0, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.studentPhones().insert(StudentPhonesCompanion::insert(id, "123", "s1", kAt, kAt, text));
       }},
      {"name", 1, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.ticketTemplates().insert(TicketTemplatesCompanion::insert(id, text, kAt, kAt));
       }},
      {"description", 0, 1000,
       [&](const std::string& id, const std::string& text) {
         (void)db.ticketTemplates().insert(TicketTemplatesCompanion::insert(id, "T", kAt, kAt, text));
       }},
      {"name", 1, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.tickets().insert(TicketsCompanion::insert(id, text, 0, 0, kAt, kAt, kAt));
       }},
      {"description", 0, 500,
       [&](const std::string& id, const std::string& text) {
         (void)db.studentMoneyTransactions().insert(StudentMoneyTransactionsCompanion::insert(id, kAt, kAt, text));
       }},
      {"description", 0, 500,
       [&](const std::string& id, const std::string& text) {
         (void)db.studentBonusTransactions().insert(StudentBonusTransactionsCompanion::insert(id, kAt, kAt, text));
       }},
      {"name", 1, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.classes().insert(ClassesCompanion::insert(id, text, kStart, kEnd, kAt, kAt));
       }},
      {"description", 0, 1000,
       [&](const std::string& id, const std::string& text) {
         (void)db.classes().insert(ClassesCompanion::insert(id, "C", kStart, kEnd, kAt, kAt, text));
       }},
      // A visit needs a class of its own: one visit per student and class.
      {"className", 1, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.classes().insert(ClassesCompanion::insert(strCat("class-", id), "C", kStart, kEnd, kAt, kAt));
         (void)db.attendedClasses().insert(
             AttendedClassesCompanion::insert(id, kStart, text, "T", strCat("class-", id), "t1", "s1", kAt, kAt));
       }},
      {"ticketName", 1, 255,
       [&](const std::string& id, const std::string& text) {
         (void)db.classes().insert(ClassesCompanion::insert(strCat("class-", id), "C", kStart, kEnd, kAt, kAt));
         (void)db.attendedClasses().insert(
             AttendedClassesCompanion::insert(id, kStart, "C", text, strCat("class-", id), "t1", "s1", kAt, kAt));
       }},
      {"name", 1, 200,
       [&](const std::string&, const std::string& text) {
         (void)db.organizationMetas().deleteWhere("");
         (void)db.organizationMetas().insert(OrganizationMetasCompanion::insert(text, Bytes{1}, kAt, 1));
       }},
  };

  auto repeat = [](const char* unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.field << " " << c.min << ".." << c.max);
    auto accepted = [&](const std::string& text) {
      EXPECT_NO_THROW(c.write(strCat("id", std::to_string(++serial)), text)) << utf16Length(text) << " units";
    };
    auto refused = [&](const std::string& text, IntegrityReason reason, std::size_t limit) {
      try {
        c.write(strCat("id", std::to_string(++serial)), text);
        ADD_FAILURE() << utf16Length(text) << " units were accepted";
      } catch (const IntegrityError& e) {
        EXPECT_EQ(e.failures(), (std::vector<IntegrityFailure>{{c.field, reason, limit, utf16Length(text)}}));
      }
    };
    if (c.min > 0) {
      refused(repeat("ж", c.min - 1), IntegrityReason::kTooShort, c.min);
    } else {
      accepted("");
    }
    accepted(repeat("ж", std::max<std::size_t>(c.min, 1)));
    accepted(repeat("ж", c.max));
    refused(repeat("a", c.max + 1), IntegrityReason::kTooLong, c.max);
  }

  // The same limit holds for an update, which checks only what it sets.
  StudentsCompanion rename;
  rename.firstName = std::string(256, 'a');
  EXPECT_THROW((void)db.students().update(rename, "id = 's1'"), IntegrityError);
  StudentsCompanion mark;
  mark.isDeleted = true;
  mark.updatedAt = kLater;
  EXPECT_EQ(db.students().update(mark, "id = 's1'"), 1);
}

// A ticket must say how it was paid; the refusal comes before any SQL.
TEST_F(TenantTablesTest, PaidMoneyAndPaidBonusesAreRequired) {
  TicketsCompanion ticket;
  ticket.id = "t2";
  ticket.name = "Абонемент";
  ticket.startDate = kAt;
  ticket.createdAt = kAt;
  ticket.updatedAt = kAt;
  EXPECT_EQ(TicketsTable::validateIntegrity(ticket, true).failures,
            (std::vector<IntegrityFailure>{{"paidMoney", IntegrityReason::kMissing},
                                           {"paidBonuses", IntegrityReason::kMissing}}));
  ticket.paidBonuses = std::int64_t{0};
  StatementCounter counter(db.handle());
  try {
    (void)db.tickets().insert(ticket);
    FAIL() << "a ticket without paidMoney was stored";
  } catch (const IntegrityError& e) {
    EXPECT_EQ(e.failures(), (std::vector<IntegrityFailure>{{"paidMoney", IntegrityReason::kMissing}}));
  }
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(count("tickets"), 1);

  // Required fields of the other tables, by field name in column order.
  EXPECT_EQ(StudentsTable::validateIntegrity({}, true).failures.size(), 4u);  // id, firstName, createdAt, updatedAt
  EXPECT_EQ(AttendedClassesTable::validateIntegrity({}, true).failures.size(), 9u);
  EXPECT_EQ(PartnerSettingsTable::validateIntegrity({}, true).failures,
            (std::vector<IntegrityFailure>{{"createdAt", IntegrityReason::kMissing},
                                           {"updatedAt", IntegrityReason::kMissing}}));
}

// Foreign keys are on, and the schema's reference actions and unique key do
// what their clauses say.
TEST_F(TenantTablesTest, ForeignKeysAndTheOneVisitPerStudentAndClass) {
  expectConstraint(
      [&] { (void)db.studentPhones().insert(StudentPhonesCompanion::insert("p", "123", "nobody", kAt, kAt)); },
      SQLITE_CONSTRAINT_FOREIGNKEY, "phone of no student");
  expectConstraint(
      [&] { (void)db.students().insert(StudentsCompanion::insert("s9", "Б", kAt, kAt, {}, {}, {}, {}, "nobody")); },
      SQLITE_CONSTRAINT_FOREIGNKEY, "referrer that is no student");
  expectConstraint(
      [&] { (void)db.ticketStudents().insert(TicketStudentsCompanion::insert("ts", kAt, kAt, "s1", "nothing")); },
      SQLITE_CONSTRAINT_FOREIGNKEY, "link to no ticket");
  expectConstraint(
      [&] {
        (void)db.studentMoneyTransactions().insert(
            StudentMoneyTransactionsCompanion::insert("m", kAt, kAt, {}, {}, {}, "nobody"));
      },
      SQLITE_CONSTRAINT_FOREIGNKEY, "ledger row of no student");
  for (const auto& [class_id, ticketId, studentId] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"nothing", "t1", "s1"}, {"c1", "nothing", "s1"}, {"c1", "t1", "nobody"}}) {
    expectConstraint(
        [&] {
          (void)db.attendedClasses().insert(AttendedClassesCompanion::insert("a", kStart, "Йога", "Абонемент", class_id,
                                                                             ticketId, studentId, kAt, kAt));
        },
        SQLITE_CONSTRAINT_FOREIGNKEY, "visit to something missing");
  }

  // One visit row per student and class, a deleted one included; the deleted
  // row is brought back by an update.
  (void)db.attendedClasses().insert(
      AttendedClassesCompanion::insert("a1", kStart, "Йога", "Абонемент", "c1", "t1", "s1", kAt, kAt));
  AttendedClassesCompanion mark;
  mark.isDeleted = true;
  mark.updatedAt = kLater;
  EXPECT_EQ(db.attendedClasses().update(mark, "id = 'a1'"), 1);
  expectConstraint(
      [&] {
        (void)db.attendedClasses().insert(
            AttendedClassesCompanion::insert("a2", kStart, "Йога", "Абонемент", "c1", "t1", "s1", kAt, kAt));
      },
      SQLITE_CONSTRAINT_UNIQUE, "second visit of a student to a class");
  AttendedClassesCompanion again;
  again.ticketName = "Новый";
  again.isDeleted = false;
  EXPECT_EQ(db.attendedClasses().update(again, "class_id = 'c1' AND student_id = 's1'"), 1);
  EXPECT_EQ(count("attended_classes"), 1);

  // Links may repeat a pair; ledger and link rows keep their student and ticket.
  (void)db.ticketStudents().insert(TicketStudentsCompanion::insert("ts1", kAt, kAt, "s1", "t1"));
  (void)db.ticketStudents().insert(TicketStudentsCompanion::insert("ts2", kAt, kAt, "s1", "t1"));
  EXPECT_EQ(count("ticket_students"), 2);
  expectConstraint([&] { (void)db.tickets().deleteWhere("id = 't1'"); }, SQLITE_CONSTRAINT_FOREIGNKEY,
                   "removing a ticket with links");
  (void)db.students().insert(StudentsCompanion::insert("s2", "Б", kAt, kAt));
  (void)db.studentBonusTransactions().insert(
      StudentBonusTransactionsCompanion::insert("b1", kAt, kAt, {}, 5, {}, "s2"));
  expectConstraint([&] { (void)db.students().deleteWhere("id = 's2'"); }, SQLITE_CONSTRAINT_FOREIGNKEY,
                   "removing a student with ledger rows");

  // Removing a class removes its visits; removing a referrer clears the reference.
  EXPECT_EQ(db.classes().deleteWhere("id = 'c1'"), 1);
  EXPECT_EQ(count("attended_classes"), 0);
  (void)db.students().insert(StudentsCompanion::insert("s3", "В", kAt, kAt, {}, {}, {}, {}, "s2"));
  (void)db.students().insert(StudentsCompanion::insert("ref", "Г", kAt, kAt));
  (void)db.students().insert(StudentsCompanion::insert("s4", "Д", kAt, kAt, {}, {}, {}, {}, "ref"));
  EXPECT_EQ(db.students().deleteWhere("id = 'ref'"), 1);
  EXPECT_EQ(db.students().select("WHERE id = 's4'").at(0).referrerId, std::nullopt);
  EXPECT_EQ(db.students().select("WHERE id = 's3'").at(0).referrerId, "s2");
}

// organization_metas holds only the row 1; is_deleted only 0 or 1.
TEST_F(TenantTablesTest, CheckConstraints) {
  expectConstraint(
      [&] { (void)db.organizationMetas().insert(OrganizationMetasCompanion::insert("Школа", Bytes{1}, kAt, 2)); },
      SQLITE_CONSTRAINT_CHECK, "row 2");
  (void)db.organizationMetas().insert(OrganizationMetasCompanion::insert("Школа", Bytes{1}, kAt, 1));
  expectConstraint(
      [&] { (void)db.organizationMetas().insert(OrganizationMetasCompanion::insert("Школа", Bytes{1}, kAt, 1)); },
      SQLITE_CONSTRAINT_PRIMARYKEY, "row 1 again");
  for (const std::string table : {"students", "tickets", "classes"}) {
    expectConstraint([&] { (void)db.execute(strCat("UPDATE ", table, " SET is_deleted = 2")); },
                     SQLITE_CONSTRAINT_CHECK, table.c_str());
  }
}

// Ledger amounts: the whole signed 64-bit range is stored and read back; one
// beyond either end is refused before any SQL, on insert and update.
template <class LedgerTable>
class LedgerAmountTest : public TenantTablesTest {
 protected:
  const LedgerTable& table() {
    if constexpr (std::is_same_v<LedgerTable, StudentMoneyTransactionsTable>) {
      return db.studentMoneyTransactions();
    } else {
      return db.studentBonusTransactions();
    }
  }
};
using LedgerTables = ::testing::Types<StudentMoneyTransactionsTable, StudentBonusTransactionsTable>;
TYPED_TEST_SUITE(LedgerAmountTest, LedgerTables);

TYPED_TEST(LedgerAmountTest, Int64EdgesRoundTripAndBeyondIsRefusedBeforeSql) {
  using Companion = typename TypeParam::Companion;
  (void)this->table().insert(Companion::insert("l1", kAt, kAt, {}, BigInt(INT64_MAX), BigInt(INT64_MIN), "s1"));
  const auto rows = this->table().select();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].debit, BigInt(INT64_MAX));
  EXPECT_EQ(rows[0].credit, BigInt(INT64_MIN));
  EXPECT_EQ(rows[0].studentId, "s1");

  const BigInt above = BigInt::fromWide(static_cast<__int128>(INT64_MAX) + 1);
  const BigInt below = BigInt::fromWide(static_cast<__int128>(INT64_MIN) - 1);
  StatementCounter counter(this->db.handle());
  EXPECT_THROW((void)this->table().insert(Companion::insert("l2", kAt, kAt, {}, above)), InvalidDataError);
  EXPECT_THROW((void)this->table().insert(Companion::insert("l3", kAt, kAt, {}, {}, below)), InvalidDataError);
  Companion change;
  change.debit = above;
  EXPECT_THROW((void)this->table().update(change, "id = 'l1'"), InvalidDataError);
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(this->table().select(), rows);
}

// ---------------------------------------------------------------------------
// Which watched queries re-run after a write

struct PropagationCase {
  const char* name;
  std::function<void(TenantDatabase&)> write;
  std::set<std::string> reruns;
};

class PropagationTest : public ::testing::TestWithParam<PropagationCase> {
 protected:
  void SetUp() override { testing::isolateUserFolders(dir); }
  TempDir dir;
};

// Every table whose rows name a student or a ticket: what a change of its id
// may rewrite.
const std::set<std::string> kStudentWrites = {
    "students",        "student_phones", "ticket_students", "student_money_transactions", "student_bonus_transactions",
    "attended_classes"};
const std::set<std::string> kTicketUpdates = {"tickets", "ticket_students", "student_money_transactions",
                                              "student_bonus_transactions", "attended_classes"};

void renameStudent(TenantDatabase& db) {
  StudentsCompanion c;
  c.firstName = "Мария";
  EXPECT_EQ(db.students().update(c, "id = 's1'"), 1);
}

// Edits and soft deletions leave the rows that name the edited row as they
// were (ON UPDATE CASCADE follows the id only), so only its own table's
// queries re-run; a new id reaches every table that names it.
const PropagationCase kPropagationCases[] = {
    {"update_students", renameStudent, {"students"}},
    {"soft_delete_students",
     [](TenantDatabase& db) {
       StudentsCompanion c;
       c.isDeleted = true;
       EXPECT_EQ(db.students().update(c, "id = 's1'"), 1);
     },
     {"students"}},
    {"new_id_students",
     [](TenantDatabase& db) {
       StudentsCompanion c;
       c.id = "s9";
       EXPECT_EQ(db.students().update(c, "id = 's1'"), 1);
       EXPECT_EQ(db.studentPhones().select().at(0).studentId, "s9") << "the phone followed";
     },
     kStudentWrites},
    // The phone and visit rows of a removed student go with it; no link or
    // ledger row can name it, or the delete would have failed.
    {"delete_students", [](TenantDatabase& db) { EXPECT_EQ(db.students().deleteWhere("id = 's2'"), 1); },
     {"students", "student_phones", "attended_classes"}},
    {"insert_students",
     [](TenantDatabase& db) { (void)db.students().insert(StudentsCompanion::insert("s3", "В", kAt, kAt)); },
     {"students"}},
    {"update_tickets",
     [](TenantDatabase& db) {
       TicketsCompanion c;
       c.name = "Новый";
       EXPECT_EQ(db.tickets().update(c, "id = 't1'"), 1);
     },
     {"tickets"}},
    {"new_id_tickets",
     [](TenantDatabase& db) {
       TicketsCompanion c;
       c.id = "t9";
       EXPECT_EQ(db.tickets().update(c, "id = 't1'"), 1);
     },
     kTicketUpdates},
    {"delete_tickets",
     [](TenantDatabase& db) { EXPECT_EQ(db.tickets().deleteWhere("id = 't2'"), 1); },
     {"tickets", "attended_classes"}},
    {"update_classes",
     [](TenantDatabase& db) {
       ClassesCompanion c;
       c.name = "Пилатес";
       EXPECT_EQ(db.classes().update(c, "id = 'c1'"), 1);
     },
     {"classes"}},
    {"new_id_classes",
     [](TenantDatabase& db) {
       ClassesCompanion c;
       c.id = "c9";
       EXPECT_EQ(db.classes().update(c, "id = 'c1'"), 1);
     },
     {"classes", "attended_classes"}},
    {"delete_classes",
     [](TenantDatabase& db) { EXPECT_EQ(db.classes().deleteWhere("id = 'c2'"), 1); },
     {"classes", "attended_classes"}},
    {"update_student_phones",
     [](TenantDatabase& db) {
       StudentPhonesCompanion c;
       c.comment = "мобильный";
       EXPECT_EQ(db.studentPhones().update(c, "id = 'p1'"), 1);
     },
     {"student_phones"}},
    // A raw statement reported with no kind matches the rules of every kind.
    {"raw_students",
     [](TenantDatabase& db) {
       (void)db.execute("UPDATE students SET gender = 1");
       db.notifyUpdates({{"students", std::nullopt}});
     },
     kStudentWrites},
    {"raw_tickets",
     [](TenantDatabase& db) {
       (void)db.execute("UPDATE tickets SET price = 1");
       db.notifyUpdates({{"tickets", std::nullopt}});
     },
     kTicketUpdates},
    {"raw_classes",
     [](TenantDatabase& db) {
       (void)db.execute("UPDATE classes SET description = 'x'");
       db.notifyUpdates({{"classes", std::nullopt}});
     },
     {"classes", "attended_classes"}},
    {"raw_ledger",
     [](TenantDatabase& db) {
       db.notifyUpdates({{"student_money_transactions", std::nullopt}});
     },
     {"student_money_transactions"}},
};

TEST_P(PropagationTest, RerunsTheWatchedQueriesOfTheWidenedReport) {
  TenantDatabase db(std::filesystem::path(dir.path()) / "support", "org_p", "tenant-key");
  (void)db.students().insert(StudentsCompanion::insert("s1", "Анна", kAt, kAt));
  (void)db.students().insert(StudentsCompanion::insert("s2", "Борис", kAt, kAt));
  (void)db.studentPhones().insert(StudentPhonesCompanion::insert("p1", "123", "s1", kAt, kAt));
  for (const char* id : {"t1", "t2"}) (void)db.tickets().insert(TicketsCompanion::insert(id, "А", 0, 0, kAt, kAt, kAt));
  for (const char* id : {"c1", "c2"})
    (void)db.classes().insert(ClassesCompanion::insert(id, "Й", kStart, kEnd, kAt, kAt));

  std::set<std::string> reran;
  std::vector<QueryWatch> watches;
  for (const char* table : {"organization_metas", "students", "student_phones", "ticket_templates", "tickets",
                            "ticket_students", "student_money_transactions", "student_bonus_transactions",
                            "partner_settings", "classes", "attended_classes"}) {
    watches.push_back(db.watch(strCat("SELECT count(*) FROM ", table), {}, [&reran, table](Rows& rows) {
      while (rows.next()) {
      }
      reran.insert(table);
    }));
  }
  drainMainLoop();
  ASSERT_EQ(reran.size(), 11u);
  reran.clear();

  GetParam().write(db);
  drainMainLoop();
  EXPECT_EQ(reran, GetParam().reruns);
}

INSTANTIATE_TEST_SUITE_P(Writes, PropagationTest, ::testing::ValuesIn(kPropagationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Watches of one row by its id, as the detail streams declare them: a ledger
// row with its student through the join (m1, m2, and m3, which does not
// exist yet) and a student alone (s2). A write that names its rows re-runs
// only the watches of those rows and of the other tables they read; a write
// that names none, and whatever the schema does behind one, re-runs them all.
struct RowWatchCase {
  const char* name;
  std::function<void(TenantDatabase&)> write;
  std::set<std::string> reruns;
};

LedgerTransactionsCompanion<MoneyLedger> moneyDescription(const char* text) {
  LedgerTransactionsCompanion<MoneyLedger> changes;
  changes.description = std::string(text);
  return changes;
}

void rawLedgerWrite(TenantDatabase& db) {
  (void)db.execute("UPDATE student_money_transactions SET description = 'x' WHERE id = 'm2'");
  db.notifyUpdates({{"student_money_transactions", UpdateKind::kUpdate}});
}

const std::set<std::string> kEveryLedgerRow = {"m1", "m2", "m3"};
const std::set<std::string> kEveryWatch = {"m1", "m2", "m3", "s2"};

const RowWatchCase kRowWatchCases[] = {
    {"update_by_id",
     [](TenantDatabase& db) { (void)db.studentMoneyTransactions().updateById(moneyDescription("a"), "m1"); },
     {"m1"}},
    {"delete_by_id", [](TenantDatabase& db) { (void)db.studentMoneyTransactions().deleteById("m2"); }, {"m2"}},
    {"insert_of_the_awaited_row",
     [](TenantDatabase& db) {
       (void)db.studentMoneyTransactions().insert(
           LedgerTransactionsCompanion<MoneyLedger>::insert("m3", kAt, kAt, {}, BigInt(5), {}, {"s1"}));
     },
     {"m3"}},
    {"insert_of_an_unwatched_row",
     [](TenantDatabase& db) {
       (void)db.studentMoneyTransactions().insert(LedgerTransactionsCompanion<MoneyLedger>::insert("m4", kAt, kAt));
     },
     {}},
    {"hand_written_sql", rawLedgerWrite, kEveryLedgerRow},
    {"update_of_many_rows",
     [](TenantDatabase& db) {
       (void)db.studentMoneyTransactions().update(moneyDescription("b"), "\"student_id\" = ?", {"s2"});
     },
     kEveryLedgerRow},
    {"transaction_of_named_rows",
     [](TenantDatabase& db) {
       db.batch([&] {
         (void)db.studentMoneyTransactions().updateById(moneyDescription("c"), "m1");
         (void)db.studentMoneyTransactions().updateById(moneyDescription("c"), "m2");
       });
     },
     {"m1", "m2"}},
    {"transaction_of_named_and_unnamed",
     [](TenantDatabase& db) {
       db.batch([&] {
         (void)db.studentMoneyTransactions().updateById(moneyDescription("d"), "m1");
         rawLedgerWrite(db);
       });
     },
     kEveryLedgerRow},
    // The name trigger rewrites the same student row: s2 stays, the ledger
    // rows read every student.
    {"another_table_read", [](TenantDatabase& db) {
       StudentsCompanion rename;
       rename.firstName = std::string("Алла");
       (void)db.students().updateById(rename, "s1");
     },
     kEveryLedgerRow},
    // ON DELETE SET NULL clears s2's referrer: an update of another row.
    {"delete_cleaning_a_referrer", [](TenantDatabase& db) { (void)db.students().deleteById("s3"); }, kEveryWatch},
    // ON UPDATE CASCADE moves m2 (and s2 itself is gone under its id).
    {"cascaded_id_change",
     [](TenantDatabase& db) {
       StudentsCompanion move;
       move.id = std::string("s9");
       (void)db.students().updateById(move, "s2");
     },
     kEveryWatch},
    {"table_not_read",
     [](TenantDatabase& db) {
       ClassesCompanion rename;
       rename.name = std::string("Пилатес");
       (void)db.classes().updateById(rename, "c1");
     },
     {}},
};

class RowWatchTest : public ::testing::TestWithParam<RowWatchCase> {
 protected:
  void SetUp() override { testing::isolateUserFolders(dir); }
  TempDir dir;
};

TEST_P(RowWatchTest, RerunsOnlyTheWatchesAWriteMayChange) {
  TenantDatabase db(std::filesystem::path(dir.path()) / "support", "org_r", "tenant-key");
  StudentsCompanion referred = StudentsCompanion::insert("s2", "Борис", kAt, kAt);
  referred.referrerId = std::optional<std::string>("s3");
  (void)db.students().insert(StudentsCompanion::insert("s1", "Анна", kAt, kAt));
  (void)db.students().insert(StudentsCompanion::insert("s3", "Вера", kAt, kAt));
  (void)db.students().insert(referred);
  (void)db.classes().insert(ClassesCompanion::insert("c1", "Йога", kStart, kEnd, kAt, kAt));
  for (const auto& [id, student] : {std::pair{"m1", "s1"}, std::pair{"m2", "s2"}}) {
    (void)db.studentMoneyTransactions().insert(
        LedgerTransactionsCompanion<MoneyLedger>::insert(id, kAt, kAt, {}, BigInt(10), {}, {student}));
  }

  std::set<std::string> reran;
  std::vector<QueryWatch> watches;
  const auto watchRow = [&](const std::string& sql, const char* table, const char* id) {
    watches.push_back(db.watch(
        sql, {id},
        [&reran, id](Rows& rows) {
          while (rows.next()) {
          }
          reran.insert(id);
        },
        {}, WatchedRow{table, id}));
  };
  for (const char* id : {"m1", "m2", "m3"}) {
    watchRow("SELECT * FROM student_money_transactions AS m LEFT JOIN students ON students.id = m.student_id "
             "WHERE m.id = ?",
             "student_money_transactions", id);
  }
  watchRow("SELECT * FROM students WHERE id = ?", "students", "s2");
  drainMainLoop();
  ASSERT_EQ(reran, kEveryWatch) << "every watch runs first";
  reran.clear();

  // Listeners hear every write, whichever rows it names.
  int reports = 0;
  QueryWatch listener = db.listenToUpdates([&](const std::vector<TableUpdate>&) { ++reports; });
  GetParam().write(db);
  drainMainLoop();
  EXPECT_EQ(reran, GetParam().reruns);
  EXPECT_EQ(reports, 1);
}

INSTANTIATE_TEST_SUITE_P(Writes, RowWatchTest, ::testing::ValuesIn(kRowWatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rules themselves, as data: sixteen, each mirroring a reference clause.
TEST(TenantPropagationRules, AreTheSixteenOfTheSchema) {
  const auto& rules = TenantDatabase::updatePropagationRules();
  ASSERT_EQ(rules.size(), 16u);
  // Rule 1 turns the delete into an update of referrer_id, which is no key
  // and so brings in no more.
  EXPECT_EQ(widenUpdates({{"students", UpdateKind::kDelete}}, rules),
            (std::vector<TableUpdate>{{"students", UpdateKind::kDelete},
                                      {"students", UpdateKind::kUpdate},
                                      {"student_phones", UpdateKind::kDelete},
                                      {"attended_classes", UpdateKind::kDelete}}));
  EXPECT_EQ(widenUpdates({{"tickets", UpdateKind::kUpdate}}, rules).size(), 1u);
  EXPECT_EQ(widenUpdates({{"tickets", UpdateKind::kKeyUpdate}}, rules).size(), 5u);
}

}  // namespace
}  // namespace klemvora
