// Opening a database on a worker thread: watched queries wait for it without
// holding up the main loop, statements wait for it, a wrong key fails the same
// way as in the foreground, and closing or destroying the object meanwhile is
// safe.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "database/database.h"
#include "database/test_support.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;
using testing::runMainLoopUntil;
using testing::TempDir;
using testing::TestDatabase;

const std::vector<std::string> kSchema = {"CREATE TABLE students (id TEXT PRIMARY KEY, name TEXT);"};

// Its schema step waits until the test lets it go, so the test decides when
// the opening ends.
class HeldDatabase final : public TestDatabase {
 public:
  HeldDatabase(const std::filesystem::path& folder, const std::string& key)
      : TestDatabase(folder, "org_bg", key, kSchema) {}
  ~HeldDatabase() override {
    letGo();
    close();
  }

  // From any thread.
  void letGo() {
    if (!released_.exchange(true)) gate_.set_value();
  }

 protected:
  void onOpen(sqlite3* db) override {
    openedOn_ = std::this_thread::get_id();
    gateFuture_.wait();
    TestDatabase::onOpen(db);
  }

 public:
  std::thread::id openedOn_;

 private:
  std::promise<void> gate_;
  std::shared_future<void> gateFuture_ = gate_.get_future().share();
  std::atomic<bool> released_ = false;
};

class BackgroundOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::isolateUserFolders(dir); }

  // A file with one student, made with `key` in the foreground.
  void makeFile(const std::string& key) {
    TestDatabase db(dir.path(), "org_bg", key, kSchema);
    db.execute("INSERT INTO students VALUES ('s1', 'Анна')");
  }

  TempDir dir;
};

TEST_F(BackgroundOpenTest, WatchedQueryWaitsWithoutHoldingTheLoop) {
  makeFile("key");
  HeldDatabase db(dir.path(), "key");
  db.openInBackground();
  EXPECT_TRUE(db.connection().isOpeningInBackground());

  std::vector<std::string> names;
  bool delivered = false;
  QueryWatch watch = db.watch("SELECT name FROM students", {}, [&](Rows& rows) {
    delivered = true;
    while (rows.next()) names.push_back(*rows.row().text("name"));
  });
  // The re-run is due, the opening is not finished: the loop goes on. Should
  // it wait for the opening instead, the watchdog ends the wait and the
  // delivery shows.
  std::promise<void> drained;
  std::thread watchdog([&, done = drained.get_future()] {
    if (done.wait_for(std::chrono::seconds(3)) == std::future_status::timeout) db.letGo();
  });
  drainMainLoop();
  EXPECT_FALSE(delivered);
  drained.set_value();
  watchdog.join();

  db.letGo();
  ASSERT_TRUE(runMainLoopUntil([&] { return delivered; }));
  EXPECT_EQ(names, std::vector<std::string>{"Анна"});
  EXPECT_EQ(db.openings, 1);
  EXPECT_NE(db.openedOn_, std::this_thread::get_id());
  EXPECT_FALSE(db.connection().isOpeningInBackground());
}

TEST_F(BackgroundOpenTest, StatementWaitsForTheOpeningAndTheFileIsOpenedOnce) {
  HeldDatabase db(dir.path(), "key");
  db.openInBackground();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    db.letGo();
  });
  // A new file: the schema made by the worker is there for this statement.
  db.execute("INSERT INTO students VALUES ('s2', 'Борис')");
  releaser.join();
  EXPECT_EQ(db.openings, 1);
  Rows rows = db.query("SELECT COUNT(*) AS n FROM students");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(*rows.row().int64("n"), 1);
}

TEST_F(BackgroundOpenTest, WrongKeyFailsWatchAndEveryLaterStatement) {
  makeFile("right");
  const std::string before = testing::readFile(std::filesystem::path(dir.path()) / "org_bg.sqlite");
  HeldDatabase db(dir.path(), "wrong");
  db.openInBackground();
  db.letGo();

  std::exception_ptr failure;
  QueryWatch watch = db.watch(
      "SELECT name FROM students", {}, [](Rows&) { ADD_FAILURE() << "a wrong key read the file"; },
      [&](std::exception_ptr e) { failure = e; });
  ASSERT_TRUE(runMainLoopUntil([&] { return failure != nullptr; }));
  for (int i = 0; i < 2; ++i) {
    try {
      i == 0 ? std::rethrow_exception(failure) : (void)db.query("SELECT 1");
      ADD_FAILURE() << "no error";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.code(), SQLITE_NOTADB);
    }
  }
  EXPECT_EQ(testing::readFile(std::filesystem::path(dir.path()) / "org_bg.sqlite"), before);
}

TEST_F(BackgroundOpenTest, ClosingOrDestroyingDuringTheOpeningIsSafe) {
  makeFile("key");
  {
    HeldDatabase db(dir.path(), "key");
    db.openInBackground();
    QueryWatch watch = db.watch("SELECT name FROM students", {}, [](Rows&) { ADD_FAILURE() << "closed"; });
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      db.letGo();
    });
    db.close();
    releaser.join();
    EXPECT_TRUE(db.isClosed());
    EXPECT_THROW((void)db.query("SELECT 1"), StateError);
    drainMainLoop();
  }
  {
    // Destroyed before the main loop hears that the opening ended.
    auto db = std::make_unique<HeldDatabase>(dir.path(), "key");
    db->openInBackground();
    db->letGo();
    db.reset();
    drainMainLoop();
  }
}

}  // namespace
}  // namespace klemvora
