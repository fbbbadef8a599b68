// Watched queries: re-run on the main loop, once per burst of writes, when a
// write (widened by the database's rules) meets a table the query reads, and
// never after their database is closed.

#include <gtest/gtest.h>

#include "database/database.h"
#include "database/test_support.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;
using testing::TempDir;
using testing::TestDatabase;

const std::vector<std::string> kSchema = {
    "CREATE TABLE students (id TEXT PRIMARY KEY, name TEXT);",
    "CREATE TABLE ledger (id INTEGER PRIMARY KEY, student_id TEXT, debit INTEGER);",
    "CREATE TABLE phones (id INTEGER PRIMARY KEY, student_id TEXT);",
    "CREATE TABLE classes (id INTEGER PRIMARY KEY);",
};

const std::vector<PropagationRule> kRules = {
    {"students", UpdateKind::kDelete, "students", UpdateKind::kUpdate},
    {"students", UpdateKind::kUpdate, "phones", UpdateKind::kUpdate},
};

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::isolateUserFolders(dir); }
  TempDir dir;
  TestDatabase db{dir.path(), "org_w", "key", kSchema, kRules};

  // Balance of one student from a subquery over the ledger: the ledger is read
  // only inside the subquery.
  static constexpr const char* kBalanceSql =
      "SELECT s.id, (SELECT COALESCE(SUM(debit), 0) FROM ledger WHERE student_id = s.id) AS balance "
      "FROM students s WHERE s.id = ?";
};

TEST_F(WatchTest, RerunsForTablesReadOnlyInASubqueryAndCoalesces) {
  (void)db.execute("INSERT INTO students VALUES ('s1', 'Анна')");
  std::vector<std::int64_t> balances;
  QueryWatch watch = db.watch(kBalanceSql, {"s1"}, [&](Rows& rows) {
    while (rows.next()) balances.push_back(*rows.row().int64("balance"));
  });
  EXPECT_TRUE(balances.empty()) << "results come on the main loop";
  drainMainLoop();
  EXPECT_EQ(balances, (std::vector<std::int64_t>{0}));

  for (int i = 1; i <= 3; ++i) {
    (void)db.execute("INSERT INTO ledger (student_id, debit) VALUES ('s1', ?)", {i * 100});
    db.notifyUpdates({{"ledger", UpdateKind::kInsert}});
  }
  drainMainLoop();
  EXPECT_EQ(balances, (std::vector<std::int64_t>{0, 600})) << "three reports, one re-run";

  db.notifyUpdates({{"classes", UpdateKind::kInsert}});
  drainMainLoop();
  EXPECT_EQ(balances.size(), 2u) << "a table the query does not read re-runs nothing";

  watch.cancel();
  db.notifyUpdates({{"ledger", std::nullopt}});
  drainMainLoop();
  EXPECT_EQ(balances.size(), 2u);
}

// The rules widen a report: a delete of a student re-runs a query of phones
// through delete -> update -> phones update.
TEST_F(WatchTest, PropagationRulesWidenReports) {
  int phoneRuns = 0;
  QueryWatch watch = db.watch("SELECT count(*) FROM phones", {}, [&](Rows&) { ++phoneRuns; });
  drainMainLoop();
  ASSERT_EQ(phoneRuns, 1);

  db.notifyUpdates({{"students", UpdateKind::kInsert}});
  drainMainLoop();
  EXPECT_EQ(phoneRuns, 1) << "no rule applies to inserts";

  db.notifyUpdates({{"students", UpdateKind::kDelete}});
  drainMainLoop();
  EXPECT_EQ(phoneRuns, 2);
}

TEST(WidenUpdates, AppliesRulesTransitivelyAndMatchesEntriesWithoutKind) {
  const auto widened = widenUpdates({{"students", UpdateKind::kDelete}}, kRules);
  EXPECT_EQ(widened, (std::vector<TableUpdate>{{"students", UpdateKind::kDelete},
                                               {"students", UpdateKind::kUpdate},
                                               {"phones", UpdateKind::kUpdate}}));
  const auto untyped = widenUpdates({{"students", std::nullopt}}, kRules);
  EXPECT_EQ(untyped.size(), 3u);
  EXPECT_EQ(widenUpdates({{"phones", UpdateKind::kDelete}}, kRules).size(), 1u);
  // An update of a key is an update too; a plain update sets off no key rule.
  EXPECT_EQ(widenUpdates({{"students", UpdateKind::kKeyUpdate}}, kRules),
            (std::vector<TableUpdate>{{"students", UpdateKind::kKeyUpdate}, {"phones", UpdateKind::kUpdate}}));
  const std::vector<PropagationRule> keyRules = {{"students", UpdateKind::kKeyUpdate, "phones", UpdateKind::kUpdate}};
  EXPECT_EQ(widenUpdates({{"students", UpdateKind::kUpdate}}, keyRules).size(), 1u);
}

// The rows a write names stay with it; what a rule adds is any row, also of
// the same table, and merging any row with named rows gives any row.
TEST(WidenUpdates, WhatTheRulesAddNamesNoRows) {
  const std::vector<std::string> s1 = {"s1"};
  EXPECT_EQ(widenUpdates({{"students", UpdateKind::kDelete, s1}}, kRules),
            (std::vector<TableUpdate>{{"students", UpdateKind::kDelete, s1},
                                      {"students", UpdateKind::kUpdate},
                                      {"phones", UpdateKind::kUpdate}}));
  EXPECT_EQ(widenUpdates({{"students", UpdateKind::kUpdate, s1}, {"students", UpdateKind::kDelete, s1}}, kRules),
            (std::vector<TableUpdate>{{"students", UpdateKind::kUpdate},
                                      {"students", UpdateKind::kDelete, s1},
                                      {"phones", UpdateKind::kUpdate}}));
  EXPECT_EQ(widenUpdates({{"classes", UpdateKind::kInsert, s1},
                          {"classes", UpdateKind::kInsert, std::vector<std::string>{"s2", "s1"}}},
                         kRules),
            (std::vector<TableUpdate>{{"classes", UpdateKind::kInsert, std::vector<std::string>{"s1", "s2"}}}));
}

// Inside a transaction nothing re-runs; the report goes out when it ends.
TEST_F(WatchTest, TransactionDefersReruns) {
  int runs = 0;
  QueryWatch watch = db.watch("SELECT * FROM students", {}, [&](Rows&) { ++runs; });
  drainMainLoop();
  {
    Transaction tx = db.beginTransaction();
    (void)db.execute("INSERT INTO students VALUES ('s2', 'Б')");
    db.notifyUpdates({{"students", UpdateKind::kInsert}});
    drainMainLoop();
    EXPECT_EQ(runs, 1);
  }  // rolled back: the report still goes out
  drainMainLoop();
  EXPECT_EQ(runs, 2);
}

// A closed database delivers nothing more, even a re-run already scheduled.
TEST_F(WatchTest, ClosedDatabaseDeliversNothing) {
  int runs = 0;
  QueryWatch watch = db.watch("SELECT * FROM students", {}, [&](Rows&) { ++runs; });
  drainMainLoop();
  db.notifyUpdates({{"students", UpdateKind::kInsert}});
  db.close();
  drainMainLoop();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(watch.active());
}

// A watcher may close its own database from its callback.
TEST_F(WatchTest, WatcherMayCloseItsDatabase) {
  int runs = 0;
  QueryWatch a = db.watch("SELECT * FROM students", {}, [&](Rows&) {
    ++runs;
    db.close();
  });
  QueryWatch b = db.watch("SELECT * FROM students", {}, [&](Rows&) { ++runs; });
  drainMainLoop();
  EXPECT_EQ(runs, 1);
}

// Re-runs share one transaction; a watcher that writes from its callback
// still has its write committed, and the watchers hear of it afterwards.
TEST_F(WatchTest, AWriteFromAReRunIsCommittedAndReportedAfterIt) {
  std::vector<std::int64_t> counts;
  QueryWatch a = db.watch("SELECT count(*) FROM students", {}, [&](Rows& rows) {
    ASSERT_TRUE(rows.next());
    counts.push_back(*rows.row().int64At(0));
    if (counts.size() == 1) {
      (void)db.execute("INSERT INTO students VALUES ('s9', 'Я')");
      db.notifyUpdates({{"students", UpdateKind::kInsert}});
    }
  });
  int ledger_runs = 0;
  QueryWatch b = db.watch("SELECT * FROM ledger", {}, [&](Rows&) { ++ledger_runs; });
  drainMainLoop();
  EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(ledger_runs, 1);
  EXPECT_FALSE(db.inTransaction());
  db.close();
  TestDatabase again(dir.path(), "org_w", "key", kSchema, kRules);
  Rows rows = again.query("SELECT count(*) FROM students");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(*rows.row().int64At(0), 1) << "committed, not left in an open transaction";
}

// A failing query reaches the watcher's error callback.
TEST_F(WatchTest, FailuresReachTheErrorCallback) {
  bool failed = false;
  QueryWatch watch = db.watch(
      "SELECT * FROM missing_table", {}, [&](Rows&) {}, [&](std::exception_ptr) { failed = true; });
  drainMainLoop();
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace klemvora
