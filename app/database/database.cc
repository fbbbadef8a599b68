#include "database/database.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "database/sqlite_handle.h"
#include "platform/errors.h"
#include "platform/guarded.h"

namespace klemvora {

// ---------------------------------------------------------------------------
// Change reports

namespace {

// Beyond this many rows a report names none: a batch that wrote more (an
// import) would cost more to compare row by row than its watches' re-runs.
constexpr std::size_t kMostNamedRows = 64;

}  // namespace

bool TableUpdate::mayChange(std::string_view ofTable, std::string_view id) const {
  if (table != ofTable) return false;
  return !ids || std::find(ids->begin(), ids->end(), id) != ids->end();
}

void mergeUpdate(std::vector<TableUpdate>& updates, TableUpdate update) {
  if (update.ids && update.ids->size() > kMostNamedRows) update.ids.reset();
  const auto same = std::find_if(updates.begin(), updates.end(), [&](const TableUpdate& u) {
    return u.table == update.table && u.kind == update.kind;
  });
  if (same == updates.end()) {
    updates.push_back(std::move(update));
    return;
  }
  if (!same->ids) return;  // any row already
  if (!update.ids) {
    same->ids.reset();
    return;
  }
  for (std::string& id : *update.ids) {
    if (std::find(same->ids->begin(), same->ids->end(), id) == same->ids->end()) same->ids->push_back(std::move(id));
  }
  if (same->ids->size() > kMostNamedRows) same->ids.reset();
}

std::vector<TableUpdate> widenUpdates(std::vector<TableUpdate> updates, std::span<const PropagationRule> rules) {
  std::vector<TableUpdate> out;
  out.reserve(updates.size());
  for (auto& u : updates) mergeUpdate(out, std::move(u));
  // Each pass looks only at the entries the previous pass added.
  std::size_t from = 0;
  while (from < out.size()) {
    const std::size_t to = out.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const PropagationRule& rule : rules) {
        // Copy what we compare: the merge below may move the vector.
        const std::optional<UpdateKind> kind = out[i].kind;
        const bool applies = out[i].table == rule.table &&
                             (!kind || *kind == rule.kind ||
                              (*kind == UpdateKind::kKeyUpdate && rule.kind == UpdateKind::kUpdate));
        if (!applies) continue;
        // What the schema did is any row of the other table, also when that
        // table is this one and already named some rows. The rules do not
        // look at rows, so an entry widened to any row needs no new pass.
        mergeUpdate(out, TableUpdate{rule.alsoTable, rule.alsoKind});
      }
    }
    from = to;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Statements

LabelIndex::LabelIndex(sqlite3_stmt* stmt) {
  const int count = sqlite3_column_count(stmt);
  labels_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (const char* name = sqlite3_column_name(stmt, i)) labels_.emplace(name, i);  // first one wins
  }
}

int LabelIndex::find(std::string_view label) const {
  const auto it = labels_.find(label);
  return it == labels_.end() ? -1 : it->second;
}

const std::vector<int>* LabelIndex::positions(const void* key, std::string_view prefix) const {
  for (const Positions& p : positions_) {
    if (p.key == key && p.prefix == prefix) return &p.columns;
  }
  return nullptr;
}

void LabelIndex::keepPositions(const void* key, std::string_view prefix, std::vector<int> positions) const {
  positions_.push_back(Positions{key, std::string(prefix), std::move(positions)});
}

struct StatementLease::Cached {
  Cached(sqlite3* db, std::string_view sql) : stmt(db, sql) {}
  Statement stmt;
  std::set<std::string, std::less<>> readTables;
  std::unique_ptr<LabelIndex> labels;
  bool inUse = false;
};

struct Database::StatementCache {
  std::unordered_map<std::string, std::shared_ptr<StatementLease::Cached>, TransparentStringHash, std::equal_to<>> map;
};

StatementLease::StatementLease(std::shared_ptr<Cached> cached) noexcept : cached_(std::move(cached)) {}

StatementLease::StatementLease(StatementLease&& other) noexcept : cached_(std::move(other.cached_)) {}

StatementLease::~StatementLease() {
  if (!cached_) return;
  cached_->stmt.clear();
  cached_->inUse = false;
}

sqlite3_stmt* StatementLease::get() const { return cached_->stmt.get(); }
sqlite3* StatementLease::db() const { return cached_->stmt.db(); }

const LabelIndex& StatementLease::labels() const {
  if (!cached_->labels) cached_->labels = std::make_unique<LabelIndex>(cached_->stmt.get());
  return *cached_->labels;
}

const std::set<std::string, std::less<>>& StatementLease::readTables() const { return cached_->readTables; }

void StatementLease::bindAll(const SqlParams& params, int firstIndex) { cached_->stmt.bindAll(params, firstIndex); }

bool StatementLease::step() { return cached_->stmt.step(); }

void StatementLease::run() {
  while (cached_->stmt.step()) {
  }
}

// ---------------------------------------------------------------------------
// Rows

std::optional<std::int64_t> ResultRow::int64At(int index) const {
  if (index < 0 || isNull(index)) return std::nullopt;
  return sqlite3_column_int64(stmt_, index);
}

std::optional<std::string> ResultRow::textAt(int index) const {
  if (index < 0 || isNull(index)) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

namespace {
int requireLabel(const ResultRow& row, std::string_view label) {
  const int index = row.indexOf(label);
  if (index < 0) throw InvalidDataError("В результате запроса нет столбца " + std::string(label));
  return index;
}
}  // namespace

std::optional<std::int64_t> ResultRow::int64(std::string_view label) const {
  return int64At(requireLabel(*this, label));
}

std::optional<std::string> ResultRow::text(std::string_view label) const {
  return textAt(requireLabel(*this, label));
}

bool Rows::next() { return lease_.step(); }

// ---------------------------------------------------------------------------
// Watches

// What a QueryWatch ends: a watched query or an update listener.
struct QueryWatch::State {
  virtual ~State() = default;
  bool active = true;
};

namespace {

struct WatchedQuery final : QueryWatch::State {
  // The order of creation: re-runs go in that order.
  std::uint64_t serial = 0;
  bool dirty = true;
  bool hasReadSet = false;
  std::set<std::string, std::less<>> readTables;
  std::optional<WatchedRow> onlyRow;
  std::string sql;
  // The cached statement of `sql`, kept so a re-run does not look it up by
  // its text (hashing the whole SQL each time); let go when the database
  // closes, so nothing holds a statement of a closed connection.
  std::shared_ptr<StatementLease::Cached> statement;
  SqlParams params;
  std::function<void(Rows&)> onResult;
  std::function<void(std::exception_ptr)> onError;
};

struct ListeningState final : QueryWatch::State {
  Database::UpdateListener listener;
};

}  // namespace

QueryWatch& QueryWatch::operator=(QueryWatch&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

void QueryWatch::cancel() noexcept {
  if (state_) state_->active = false;
  state_.reset();
}

bool QueryWatch::active() const { return state_ && state_->active; }

// The watches of single rows of one table, by the id of their row: a report
// that names rows of that table finds its watches without looking at the
// others (a thousand open detail streams, one of them written).
struct RowWatches {
  std::unordered_map<std::string, std::vector<std::shared_ptr<WatchedQuery>>, TransparentStringHash,
                     std::equal_to<>>
      byId;
  // Every table a watch of the group has read: a report of another table
  // among them looks at each watch of the group.
  std::set<std::string, std::less<>> read;
};

struct Database::Hub {
  Database* db = nullptr;  // null once the database is closed or gone
  // Every watched query, in the order of creation; besides, those without a
  // row (`plain`) and those of one row (`rows`, by table), each once.
  std::vector<std::shared_ptr<WatchedQuery>> queries;
  std::vector<std::shared_ptr<WatchedQuery>> plain;
  std::unordered_map<std::string, RowWatches, TransparentStringHash, std::equal_to<>> rows;
  // The watches due to run, in the order they became due.
  std::vector<std::shared_ptr<WatchedQuery>> due;
  std::uint64_t serials = 0;
  std::vector<std::shared_ptr<ListeningState>> listeners;
  guint idleId = 0;
  // The next scheduling goes ahead of the toolkit's next frame.
  bool beforeNextFrame = false;
};

Database* Database::WeakRef::get() const {
  const auto hub = hub_.lock();
  return hub ? hub->db : nullptr;
}

Database::WeakRef Database::weakRef() const {
  WeakRef ref;
  ref.hub_ = hub_;
  return ref;
}

std::exception_ptr Database::closedError() {
  return std::make_exception_ptr(StateError("База данных закрыта: соединение нельзя открыть снова"));
}

// ---------------------------------------------------------------------------
// Database

namespace {

int authorize(void* user, int action, const char* a, const char*, const char*, const char*) {
  // SQLite names every table a statement reads while preparing it, also a
  // table read only inside a subquery: the read set of a watched query.
  auto* capture = *static_cast<std::set<std::string, std::less<>>**>(user);
  if (action == SQLITE_READ && capture != nullptr && a != nullptr && std::string_view(a).substr(0, 7) != "sqlite_") {
    capture->emplace(a);
  }
  return SQLITE_OK;
}

}  // namespace

Database::Database(std::unique_ptr<EncryptedConnection> connection, std::vector<PropagationRule> rules)
    : connection_(std::move(connection)),
      rules_(std::move(rules)),
      statements_(std::make_unique<StatementCache>()),
      hub_(std::make_shared<Hub>()) {
  hub_->db = this;
  connection_->setOpeningStep([this](sqlite3* db) {
    sqlite3_set_authorizer(db, &authorize, &capture_);
    openingThread_ = std::this_thread::get_id();
    struct EndOfOpening {
      std::atomic<std::thread::id>& thread;
      ~EndOfOpening() { thread = std::thread::id(); }
    } endOfOpening{openingThread_};
    try {
      onOpen(db);
    } catch (...) {
      // The connection is closed after a failed schema step; let go of the
      // statements that step prepared first, so it closes cleanly.
      statements_->map.clear();
      throw;
    }
  });
}

Database::~Database() { close(); }

sqlite3* Database::handle() { return connection_->handle(); }

void Database::openInBackground(std::function<void()> onDone) {
  connection_->openInBackground([weak = std::weak_ptr<Hub>(hub_), onDone = std::move(onDone)] {
    auto hub = weak.lock();
    // The watches made while the file opened (a start-up's first page) have
    // waited for it: their first results go ahead of the next frame, so the
    // page is drawn with its data rather than once more with its spinner.
    // Once per opening: later results, and the watches these results make,
    // wait until after the frame, so they never hold drawing up.
    if (hub && hub->db != nullptr) {
      hub->beforeNextFrame = true;
      hub->db->scheduleReruns();
    }
    if (onDone) onDone();
  });
}

StatementLease Database::prepare(std::string_view sql) {
  sqlite3* db = handle();
  const auto it = statements_->map.find(sql);
  if (it != statements_->map.end() && !it->second->inUse) {
    it->second->inUse = true;
    return StatementLease(it->second);
  }
  std::set<std::string, std::less<>> read;
  capture_ = &read;
  std::shared_ptr<StatementLease::Cached> made;
  try {
    made = std::make_shared<StatementLease::Cached>(db, sql);
  } catch (...) {
    capture_ = nullptr;
    throw;
  }
  capture_ = nullptr;
  made->readTables = std::move(read);
  if (it != statements_->map.end()) {
    // The cached one is busy (a query run from inside another's rows): use a
    // statement of our own for this once.
    made->inUse = true;
    return StatementLease(std::move(made));
  }
  made->inUse = true;
  statements_->map.emplace(std::string(sql), made);
  return StatementLease(std::move(made));
}

Rows Database::query(std::string_view sql, const SqlParams& params) {
  StatementLease lease = prepare(sql);
  lease.bindAll(params);
  return Rows(std::move(lease));
}

std::int64_t Database::execute(std::string_view sql, const SqlParams& params) {
  StatementLease lease = prepare(sql);
  lease.bindAll(params);
  lease.run();
  return sqlite3_changes64(lease.db());
}

void Database::reportWrite(std::string_view table, UpdateKind kind, std::optional<std::string_view> id) {
  TableUpdate update{std::string(table), kind};
  if (id) update.ids.emplace(1, std::string(*id));
  notifyUpdates({std::move(update)});
}

void Database::notifyUpdates(std::vector<TableUpdate> updates) {
  // Checked by thread: a background opening must not swallow a report the
  // main thread makes meanwhile.
  if (openingThread_.load() == std::this_thread::get_id()) return;
  std::vector<TableUpdate> widened = widenUpdates(std::move(updates), rules_);
  if (depth_ > 0) {
    for (auto& u : widened) mergeUpdate(pending_, std::move(u));
    return;
  }
  dispatch(std::move(widened));
}

void Database::dispatch(std::vector<TableUpdate> widened) {
  if (widened.empty()) return;
  auto hub = hub_;
  const auto listeners = hub->listeners;  // a listener may add or cancel others
  for (const auto& l : listeners) {
    if (!l->active || hub->db == nullptr) continue;
    // Reports go out from transaction ends, destructors included: a
    // listener's failure must not escape.
    guarded("An update listener", [&] { l->listener(widened); });
  }
  std::erase_if(hub->listeners, [](const auto& l) { return !l->active; });
  if (hub->db == nullptr) return;
  const auto makeDue = [&](const std::shared_ptr<WatchedQuery>& w) {
    if (!w->active || w->dirty) return;
    w->dirty = true;
    hub->due.push_back(w);
  };
  // A watch not run yet is due already; one run has its read set.
  const auto meets = [&](const WatchedQuery& w) {
    return std::any_of(widened.begin(), widened.end(), [&](const TableUpdate& u) {
      if (!w.readTables.contains(u.table)) return false;
      return !w.onlyRow || u.mayChange(w.onlyRow->table, w.onlyRow->id) || u.table != w.onlyRow->table;
    });
  };
  for (const auto& w : hub->plain) {
    if (w->active && !w->dirty && meets(*w)) makeDue(w);
  }
  for (auto& entry : hub->rows) {
    const auto& table = entry.first;
    auto& group = entry.second;
    const bool otherTableRead = std::any_of(widened.begin(), widened.end(), [&](const TableUpdate& u) {
      return u.table != table && group.read.contains(u.table);
    });
    if (otherTableRead) {
      for (const auto& [id, watches] : group.byId) {
        for (const auto& w : watches) {
          if (w->active && !w->dirty && meets(*w)) makeDue(w);
        }
      }
      continue;
    }
    for (const TableUpdate& u : widened) {
      if (u.table != table) continue;
      if (!u.ids) {
        for (const auto& [id, watches] : group.byId) {
          for (const auto& w : watches) makeDue(w);
        }
        break;
      }
      for (const std::string& id : *u.ids) {
        const auto found = group.byId.find(id);
        if (found == group.byId.end()) continue;
        for (const auto& w : found->second) makeDue(w);
      }
    }
  }
  if (!hub->due.empty()) scheduleReruns();
}

QueryWatch Database::watch(std::string sql, SqlParams params, std::function<void(Rows&)> onResult,
                           std::function<void(std::exception_ptr)> onError, std::optional<WatchedRow> onlyRow) {
  if (isClosed()) std::rethrow_exception(closedError());
  auto state = std::make_shared<WatchedQuery>();
  state->onlyRow = std::move(onlyRow);
  state->sql = std::move(sql);
  state->params = std::move(params);
  state->onResult = std::move(onResult);
  state->onError = std::move(onError);
  state->serial = hub_->serials++;
  hub_->queries.push_back(state);
  if (state->onlyRow) {
    hub_->rows[state->onlyRow->table].byId[state->onlyRow->id].push_back(state);
  } else {
    hub_->plain.push_back(state);
  }
  hub_->due.push_back(state);
  scheduleReruns();
  return QueryWatch(std::move(state));
}

QueryWatch Database::listenToUpdates(UpdateListener listener) {
  auto state = std::make_shared<ListeningState>();
  state->listener = std::move(listener);
  hub_->listeners.push_back(state);
  return QueryWatch(std::move(state));
}

void Database::scheduleReruns() {
  const bool beforeNextFrame = std::exchange(hub_->beforeNextFrame, false);
  if (hub_->idleId != 0) {
    if (!beforeNextFrame) return;
    // Brought forward: the idle already scheduled would wait for the frame.
    g_source_remove(hub_->idleId);
    hub_->idleId = 0;
  }
  auto* weak = new std::weak_ptr<Hub>(hub_);
  // GDK_PRIORITY_REDRAW is G_PRIORITY_HIGH_IDLE + 20.
  hub_->idleId = g_idle_add_full(
      beforeNextFrame ? G_PRIORITY_HIGH_IDLE + 10 : G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto hub = static_cast<std::weak_ptr<Hub>*>(data)->lock();
        if (!hub) return G_SOURCE_REMOVE;
        hub->idleId = 0;
        if (hub->db != nullptr) hub->db->rerunDirty();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<Hub>*>(data); });
}

void Database::rerunDirty() {
  // A callback may cancel watches, add some, close the database or even
  // destroy it: hold the hub, and look at it again after every callback.
  // The opening's end schedules this again.
  if (connection_->isOpeningInBackground()) return;
  auto hub = hub_;
  // The due watches, in the order they were made. One that becomes due
  // again meanwhile (a callback wrote) runs in the next pass.
  auto watches = std::exchange(hub->due, {});
  std::sort(watches.begin(), watches.end(), [](const auto& a, const auto& b) { return a->serial < b->serial; });
  // Several re-runs share one read transaction. Each query outside a
  // transaction begins its own, and every beginning re-reads and decrypts the
  // file's first page to learn whether another connection changed the file:
  // that, not the queries, is most of the cost of many small re-runs.
  const auto dirty = std::count_if(watches.begin(), watches.end(),
                                   [](const auto& w) { return w->active && w->dirty; });
  bool shared = false;
  if (dirty > 1 && depth_ == 0) {
    try {
      beginLevel(1);
      shared = true;
    } catch (const std::exception& e) {
      // The queries then run one by one and report the failure themselves.
      g_debug("re-runs without a shared transaction: %s", e.what());
    }
  }
  for (const auto& w : watches) {
    if (hub->db == nullptr) return;
    if (!w->active || !w->dirty) continue;
    w->dirty = false;
    try {
      // The watch's own statement when it is free, so a re-run does not find
      // it by hashing its whole SQL text; else the cache's, which the watch
      // keeps from then on (the cache's entry, never one made for one use).
      StatementLease lease = [&] {
        if (w->statement && !w->statement->inUse) {
          w->statement->inUse = true;
          return StatementLease(w->statement);
        }
        return hub->db->prepare(w->sql);
      }();
      if (!w->statement) {
        const auto it = hub->db->statements_->map.find(w->sql);
        if (it != hub->db->statements_->map.end()) w->statement = it->second;
      }
      lease.bindAll(w->params);
      Rows rows(std::move(lease));
      if (!w->hasReadSet) {
        w->readTables = rows.readTablesOfQuery();
        w->hasReadSet = true;
        if (w->onlyRow) hub->rows[w->onlyRow->table].read.insert(w->readTables.begin(), w->readTables.end());
      }
      w->onResult(rows);
    } catch (...) {
      if (!w->active) continue;
      // This runs from the main loop: nothing may escape into GLib.
      guarded("A watched query", [&] {
        if (!w->onError) throw;
        w->onError(std::current_exception());
      });
    }
  }
  // A callback that closed or destroyed the database has ended the
  // transaction with it (hub->db is then null).
  if (shared && hub->db != nullptr && depth_ == 1) {
    try {
      endLevel(1, true);
    } catch (const std::exception& e) {
      g_warning("Ending the re-runs' transaction failed: %s", e.what());
      endLevel(1, false);
    }
  }
  bool plainGone = false;
  std::erase_if(hub->queries, [&](const auto& w) {
    if (w->active) return false;
    // A cancelled watch may outlive the database in its owner's hands: it
    // must not keep a statement of the connection open.
    w->statement.reset();
    if (!w->onlyRow) {
      plainGone = true;
      return true;
    }
    const auto group = hub->rows.find(w->onlyRow->table);
    const auto ofRow = group->second.byId.find(w->onlyRow->id);
    std::erase(ofRow->second, w);
    if (ofRow->second.empty()) group->second.byId.erase(ofRow);
    return true;
  });
  if (plainGone) std::erase_if(hub->plain, [](const auto& w) { return !w->active; });
}

void Database::beginLevel(int depth) {
  if (depth == 1) {
    execute("BEGIN");
  } else {
    execute("SAVEPOINT kv_level_" + std::to_string(depth));
  }
  depth_ = depth;
}

void Database::endLevel(int depth, bool commit) {
  if (commit) {
    // A failed COMMIT leaves the transaction open; its object rolls it back.
    execute(depth == 1 ? std::string("COMMIT") : "RELEASE kv_level_" + std::to_string(depth));
  } else {
    try {
      if (depth == 1) {
        if (!isClosed() && sqlite3_get_autocommit(handle()) == 0) execute("ROLLBACK");
      } else {
        const std::string name = "kv_level_" + std::to_string(depth);
        execute("ROLLBACK TO " + name);
        execute("RELEASE " + name);
      }
    } catch (const std::exception& e) {
      // Never throw while unwinding: a failed rollback leaves SQLite's own state.
      g_warning("Rollback failed: %s", e.what());
    }
  }
  depth_ = depth - 1;
  if (depth_ == 0 && !pending_.empty()) dispatch(std::exchange(pending_, {}));
}

void Database::close() noexcept {
  // The opening step uses this object's statements and transaction state.
  connection_->waitForBackgroundOpening();
  if (hub_) {
    hub_->db = nullptr;
    if (hub_->idleId != 0) g_source_remove(hub_->idleId);
    hub_->idleId = 0;
    for (auto& w : hub_->queries) {
      w->active = false;
      w->statement.reset();
    }
    for (auto& l : hub_->listeners) l->active = false;
    hub_->queries.clear();
    hub_->plain.clear();
    hub_->rows.clear();
    hub_->due.clear();
    hub_->listeners.clear();
  }
  pending_.clear();
  depth_ = 0;
  statements_->map.clear();
  connection_->close();
}

// ---------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database& db) : db_(&db), depth_(db.depth_ + 1) { db.beginLevel(depth_); }

Transaction::~Transaction() {
  if (db_ != nullptr) db_->endLevel(depth_, false);
}

void Transaction::commit() {
  if (db_ == nullptr) throw StateError("Транзакция уже завершена");
  db_->endLevel(depth_, true);
  db_ = nullptr;
}

void Transaction::rollback() {
  if (db_ == nullptr) throw StateError("Транзакция уже завершена");
  std::exchange(db_, nullptr)->endLevel(depth_, false);
}

}  // namespace klemvora
