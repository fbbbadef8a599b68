#pragma once

// The base of every database object of the application. It owns the lazily
// opened encrypted connection and adds what the tables and repositories need
// on top of the raw C API:
//  - a cache of prepared statements keyed by SQL text, so a screen's query is
//    parsed once, not on every page;
//  - change reports: every write names its table and kind, and the rows it
//    changed when it knows them; the database widens the report by its
//    propagation rules and re-runs the watched queries whose read set meets
//    it (a query that reads one row of a table only when that row changed);
//  - transactions (RAII) that hold reports back until they end.
// All of it runs on the UI thread, synchronously.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "database/encrypted_connection.h"
#include "database/values.h"
#include "platform/providers/stream.h"

namespace klemvora {

class Database;

// kKeyUpdate: an update that may change a key other rows refer to (the id or
// a unique column); the schema's ON UPDATE actions follow only such an update.
// A rule for kUpdate applies to it as well.
enum class UpdateKind { kInsert, kUpdate, kDelete, kKeyUpdate };

// One entry of a change report. A raw statement's caller reports with no kind.
// `ids` names the rows written (by their text `id`) when the writer knows
// that no other row of the table changed; none is any row. Only the table
// classes name rows, and only where their statement says which: a raw
// statement, and whatever the schema does behind a write (triggers, foreign
// key actions, added by the propagation rules), is any row.
struct TableUpdate {
  std::string table;
  std::optional<UpdateKind> kind;
  std::optional<std::vector<std::string>> ids = std::nullopt;
  friend bool operator==(const TableUpdate&, const TableUpdate&) = default;

  // Whether the write may have changed the row `id` of `table`.
  [[nodiscard]] bool mayChange(std::string_view ofTable, std::string_view id) const;
};

// Adds `update` to `updates`: an entry of the same table and kind takes its
// rows (any row when either is any row), so a report names each table and
// kind once.
void mergeUpdate(std::vector<TableUpdate>& updates, TableUpdate update);

// A write of `kind` to `table` also counts as a write of `alsoKind` to
// `alsoTable`: what the schema's foreign-key actions do behind our back.
struct PropagationRule {
  std::string table;
  UpdateKind kind;
  std::string alsoTable;
  UpdateKind alsoKind;
};

// Merges the entries (mergeUpdate), then applies the rules until nothing new
// is added. An entry with no kind matches every rule of its table, a
// kKeyUpdate the kUpdate ones too; what a rule adds is any row of its table.
// Keeps the order of first appearance.
[[nodiscard]] std::vector<TableUpdate> widenUpdates(std::vector<TableUpdate> updates,
                                                    std::span<const PropagationRule> rules);

// Hashes std::string keys and std::string_view lookups alike, so a lookup by
// view makes no string.
struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Column labels of a prepared statement, found once per SQL text.
class LabelIndex {
 public:
  explicit LabelIndex(sqlite3_stmt* stmt);
  // -1 when no result column carries the label.
  [[nodiscard]] int find(std::string_view label) const;

  // The column positions a row mapper found by label on this statement,
  // under the mapper's `key` and label `prefix`; null the first time. They
  // stay with the cached statement, so a watched query's re-run maps its
  // rows without hashing every label again.
  [[nodiscard]] const std::vector<int>* positions(const void* key, std::string_view prefix) const;
  void keepPositions(const void* key, std::string_view prefix, std::vector<int> positions) const;

 private:
  struct Positions {
    const void* key;
    std::string prefix;
    std::vector<int> columns;
  };
  std::unordered_map<std::string, int, TransparentStringHash, std::equal_to<>> labels_;
  // A statement has a mapper or two (a row and its joined rows): a scan
  // beats a hash.
  mutable std::vector<Positions> positions_;
};

// A prepared statement borrowed from the database's cache (or made for this
// use alone when the cached one is busy). Handing it back resets it.
class StatementLease {
 public:
  struct Cached;
  explicit StatementLease(std::shared_ptr<Cached> cached) noexcept;
  StatementLease(StatementLease&& other) noexcept;
  StatementLease& operator=(StatementLease&&) = delete;
  StatementLease(const StatementLease&) = delete;
  StatementLease& operator=(const StatementLease&) = delete;
  ~StatementLease();

  [[nodiscard]] sqlite3_stmt* get() const;
  [[nodiscard]] sqlite3* db() const;
  [[nodiscard]] const LabelIndex& labels() const;
  [[nodiscard]] const std::set<std::string, std::less<>>& readTables() const;
  void bindAll(const SqlParams& params, int firstIndex = 1);
  [[nodiscard]] bool step();
  // Steps to the end; the statement returns no rows of interest.
  void run();

 private:
  // Shared with the cache: a lease may outlive it (a watcher that closes its
  // database while its rows are still in hand).
  std::shared_ptr<Cached> cached_;
};

// The current row of a query. Valid until the query steps again.
class ResultRow {
 public:
  [[nodiscard]] sqlite3_stmt* statement() const { return stmt_; }
  [[nodiscard]] int indexOf(std::string_view label) const { return labels_->find(label); }
  [[nodiscard]] const LabelIndex& labels() const { return *labels_; }
  [[nodiscard]] int columnCount() const { return sqlite3_column_count(stmt_); }
  [[nodiscard]] bool isNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
  [[nodiscard]] std::optional<std::int64_t> int64At(int index) const;
  [[nodiscard]] std::optional<std::string> textAt(int index) const;
  // By label; throws InvalidDataError when the label is not in the result.
  [[nodiscard]] std::optional<std::int64_t> int64(std::string_view label) const;
  [[nodiscard]] std::optional<std::string> text(std::string_view label) const;

 private:
  friend class Rows;
  ResultRow(sqlite3_stmt* stmt, const LabelIndex* labels) : stmt_(stmt), labels_(labels) {}
  sqlite3_stmt* stmt_;
  const LabelIndex* labels_;
};

// The rows of one query, read forward once: `while (rows.next()) use(rows.row());`
// or a range-for.
class Rows {
 public:
  explicit Rows(StatementLease lease) : lease_(std::move(lease)), row_(lease_.get(), &lease_.labels()) {}

  [[nodiscard]] bool next();
  [[nodiscard]] const ResultRow& row() const { return row_; }
  [[nodiscard]] int indexOf(std::string_view label) const { return lease_.labels().find(label); }
  [[nodiscard]] const LabelIndex& labels() const { return lease_.labels(); }
  // The tables SQLite said the query reads.
  [[nodiscard]] const std::set<std::string, std::less<>>& readTablesOfQuery() const { return lease_.readTables(); }

  class iterator {
   public:
    using value_type = ResultRow;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(Rows* rows) : rows_(rows) { advance(); }
    const ResultRow& operator*() const { return rows_->row(); }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.rows_ == nullptr; }

   private:
    void advance() {
      if (rows_ != nullptr && !rows_->next()) rows_ = nullptr;
    }
    Rows* rows_ = nullptr;
  };
  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() { return {}; }

 private:
  StatementLease lease_;
  ResultRow row_;
};

// Ends its watched query when it goes: nothing is delivered after that.
class QueryWatch {
 public:
  struct State;
  QueryWatch() = default;
  explicit QueryWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}
  QueryWatch(QueryWatch&&) noexcept = default;
  QueryWatch& operator=(QueryWatch&& other) noexcept;
  QueryWatch(const QueryWatch&) = delete;
  QueryWatch& operator=(const QueryWatch&) = delete;
  ~QueryWatch() { cancel(); }

  void cancel() noexcept;
  [[nodiscard]] bool active() const;

 private:
  std::shared_ptr<State> state_;
};

// A transaction on a database; rolls back when it goes without commit().
// Transactions nest (savepoints inside); they must end in reverse order.
class Transaction {
 public:
  explicit Transaction(Database& db);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)), depth_(other.depth_) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  void commit();
  void rollback();

 private:
  Database* db_;
  int depth_;
};

// The one row of `table` a watched query reads: the row whose `id` is `id`,
// and no other row of that table (its other tables it may read wholly). Such
// a query is not run again after a write that names other rows of `table`.
// Declared by the query's author, where the SQL says so exactly.
struct WatchedRow {
  std::string table;
  std::string id;
};

class Database {
  struct Hub;

 public:
  explicit Database(std::unique_ptr<EncryptedConnection> connection, std::vector<PropagationRule> rules = {});
  virtual ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[nodiscard]] EncryptedConnection& connection() { return *connection_; }
  [[nodiscard]] const EncryptedConnection& connection() const { return *connection_; }
  // The open sqlite3*, opening the file on first use (see EncryptedConnection).
  [[nodiscard]] sqlite3* handle();
  // Opens the file on a worker thread (EncryptedConnection::openInBackground).
  // Statements wait for it; watched queries run once it has ended, without
  // holding up the main loop meanwhile. `onDone`, when given, then runs on
  // the main loop, whether the opening worked or failed.
  void openInBackground(std::function<void()> onDone = {});

  // A query; its rows are read from the returned object.
  [[nodiscard]] Rows query(std::string_view sql, const SqlParams& params = {});
  // A statement whose rows are not needed; answers the number of changed rows.
  // Reports nothing: the caller reports what it changed (notifyUpdates).
  std::int64_t execute(std::string_view sql, const SqlParams& params = {});

  // A report of writes made outside the table classes (raw SQL).
  void notifyUpdates(std::vector<TableUpdate> updates);
  // Reports one write of the table classes; `id`, when given, is the only
  // row of `table` it changed.
  void reportWrite(std::string_view table, UpdateKind kind, std::optional<std::string_view> id = std::nullopt);

  // Runs `sql` now and again after every report that meets the tables it
  // reads, on the main loop, at most once per loop iteration however many
  // reports came. `onResult` receives the rows; `onError` a failure. With
  // `onlyRow`, a report of other rows of that table only does not run it.
  [[nodiscard]] QueryWatch watch(std::string sql, SqlParams params, std::function<void(Rows&)> onResult,
                                 std::function<void(std::exception_ptr)> onError = {},
                                 std::optional<WatchedRow> onlyRow = std::nullopt);

  // Every widened report, after its transaction ended.
  using UpdateListener = std::function<void(const std::vector<TableUpdate>&)>;
  [[nodiscard]] QueryWatch listenToUpdates(UpdateListener listener);

  // Refers to a database until it closes or goes, for a stream that may be
  // listened to after that.
  class WeakRef {
   public:
    // Null once the database is closed or destroyed.
    [[nodiscard]] Database* get() const;

   private:
    friend class Database;
    std::weak_ptr<Hub> hub_;
  };
  [[nodiscard]] WeakRef weakRef() const;
  // The error a stream of a closed database reports when it is listened to.
  [[nodiscard]] static std::exception_ptr closedError();

  [[nodiscard]] Transaction beginTransaction() { return Transaction(*this); }
  // Runs `body` in a transaction: committed when it returns, rolled back when it throws.
  template <class F>
  decltype(auto) transaction(F&& body) {
    Transaction tx(*this);
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      tx.commit();
    } else {
      decltype(auto) result = body();
      tx.commit();
      return result;
    }
  }
  // A batch of writes: one transaction, one report at its end.
  template <class F>
  void batch(F&& body) {
    transaction([&] { body(); });
  }
  [[nodiscard]] bool inTransaction() const { return depth_ > 0; }

  // Ends the connection and every watched query of this object. Never throws.
  void close() noexcept;
  [[nodiscard]] bool isClosed() const { return connection_->isClosed(); }

  [[nodiscard]] StatementLease prepare(std::string_view sql);
  [[nodiscard]] std::span<const PropagationRule> propagationRules() const { return rules_; }

 protected:
  // The database's schema step: runs once, on the keyed connection, before
  // the statement that caused the opening. It may use this object's API, but
  // may run on a worker thread (openInBackground). Its writes make the file
  // what it should have been, they change nothing anyone watched: whatever
  // it reports is dropped.
  virtual void onOpen(sqlite3* /*db*/) {}

 private:
  friend class Transaction;

  void beginLevel(int depth);
  void endLevel(int depth, bool commit);
  void dispatch(std::vector<TableUpdate> widened);
  void scheduleReruns();
  void rerunDirty();

  std::unique_ptr<EncryptedConnection> connection_;
  std::vector<PropagationRule> rules_;
  struct StatementCache;
  std::unique_ptr<StatementCache> statements_;
  std::set<std::string, std::less<>>* capture_ = nullptr;
  // The thread running onOpen, while it runs; its reports are dropped.
  std::atomic<std::thread::id> openingThread_{};
  int depth_ = 0;
  std::vector<TableUpdate> pending_;
  std::shared_ptr<Hub> hub_;
};

// A watched query as a stream: each value is `map` of the query's rows, first
// when it is listened to (from the main loop), then after every report that
// meets the tables it reads. Table::watch gives a table's own rows; this is
// for joins and other hand-written queries. `onlyRow` as in Database::watch.
// The stream does not keep the database alive: listening after it closed
// reports Database::closedError(), and a listener hears nothing more once it
// closes.
template <class T, class Map>
[[nodiscard]] Stream<T> watchQuery(Database& db, std::string sql, SqlParams params, Map map,
                                   std::optional<WatchedRow> onlyRow = std::nullopt) {
  return Stream<T>([ref = db.weakRef(), sql = std::move(sql), params = std::move(params), map = std::move(map),
                    onlyRow = std::move(onlyRow)](typename Stream<T>::Sink sink) -> Subscription {
    Database* live = ref.get();
    if (live == nullptr) {
      if (sink.onError) sink.onError(Database::closedError());
      return Subscription();
    }
    auto watch = std::make_shared<QueryWatch>(
        live->watch(sql, params, [map, onData = std::move(sink.onData)](Rows& rows) { onData(map(rows)); },
                    std::move(sink.onError), onlyRow));
    return Subscription([watch] { watch->cancel(); });
  });
}

}  // namespace klemvora
