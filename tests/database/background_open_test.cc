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

// An opening that another thread started on the connection (start-up's
// loading thread, ahead of the main loop) is taken over: the database's own
// opening starts no second one, and its first results and its caller come
// once that one has ended, not before.
TEST_F(BackgroundOpenTest, OpeningStartedOnAnotherThreadIsTakenOver) {
  makeFile("key");
  HeldDatabase db(dir.path(), "key");
  std::thread starter([&] { db.connection().openInBackground({}); });
  starter.join();
  bool done = false;
  std::vector<std::string> names;
  QueryWatch watch = db.watch("SELECT name FROM students", {}, [&](Rows& rows) {
    while (rows.next()) names.push_back(*rows.row().text("name"));
  });
  db.openInBackground([&] { done = true; });
  EXPECT_TRUE(db.connection().isOpeningInBackground());
  drainMainLoop();
  EXPECT_FALSE(done);
  EXPECT_TRUE(names.empty());

  db.letGo();
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
  drainMainLoop();
  EXPECT_EQ(names, std::vector<std::string>{"Анна"});
  EXPECT_EQ(db.openings, 1);
  EXPECT_TRUE(db.connection().isOpen());
}

// The watches made while the file opened (a start-up's first page) get their
// first results ahead of the frame that is due when the opening ends, so the
// page is drawn with its data. Once only: a watch made by such a result, and
// every re-run after a write, wait until after the frame, so results that
// make more watches never hold drawing up.
TEST_F(BackgroundOpenTest, FirstResultsAfterTheOpeningComeBeforeTheNextFrameOnce) {
  makeFile("key");
  HeldDatabase db(dir.path(), "key");
  db.openInBackground();
  std::vector<std::string> order;
  // Where GDK lays out and draws a frame (GDK_PRIORITY_REDRAW).
  const auto frame = [&order] {
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,
        [](gpointer data) -> gboolean {
          static_cast<std::vector<std::string>*>(data)->push_back("frame");
          return G_SOURCE_REMOVE;
        },
        &order, nullptr);
  };
  const auto readAll = [](Rows& rows) {
    while (rows.next()) {
    }
  };
  QueryWatch row;
  QueryWatch list = db.watch("SELECT name FROM students", {}, [&](Rows& rows) {
    readAll(rows);
    order.push_back("list");
    if (!row.active()) {
      row = db.watch("SELECT id FROM students", {}, [&](Rows& r) {
        readAll(r);
        order.push_back("row");
      });
    }
  });
  drainMainLoop();
  ASSERT_TRUE(order.empty());

  // The opening ends with no main loop running, then a frame is due.
  db.letGo();
  while (db.connection().isOpeningInBackground()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  frame();
  ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"list", "frame", "row"}));

  order.clear();
  db.notifyUpdates({{"students", UpdateKind::kInsert}});
  frame();
  drainMainLoop();
  EXPECT_EQ(order, (std::vector<std::string>{"frame", "list", "row"})) << "re-runs after a write";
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
