#pragma once

// Helpers shared by the storage tests: a database with a fixed set of tables,
// a fake key store channel that answers on the main loop, and a way to let the
// main loop run.

#include <glib.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/encrypted_connection.h"
#include "database/sqlite_handle.h"
#include "platform/method_channels.h"
#include "support/main_loop.h"

namespace klemvora::testing {

// A database whose schema step creates the given tables on a new file, the
// way the real databases do: the first read of the keyed file is the schema
// version, so a wrong key fails the opening.
class TestDatabase : public Database {
 public:
  TestDatabase(const std::filesystem::path& folder, const std::string& stem, const std::string& key,
               std::vector<std::string> ddl = {}, std::vector<PropagationRule> rules = {})
      : Database(openEncryptedDatabase(folder, stem, key), std::move(rules)), ddl_(std::move(ddl)) {}
  ~TestDatabase() override { close(); }

  int openings = 0;

 protected:
  void onOpen(sqlite3* db) override {
    ++openings;
    sqlite3_stmt* stmt = nullptr;
    checkSqlite(db, sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &stmt, nullptr));
    const int rc = sqlite3_step(stmt);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    checkSqlite(db, rc);
    if (version == 0) {
      for (const auto& statement : ddl_) executeSql(db, statement);
      executeSql(db, "PRAGMA user_version = 1;");
    }
  }

 private:
  std::vector<std::string> ddl_;
};

// Counts the statements that SQLite runs on a connection.
class StatementCounter {
 public:
  explicit StatementCounter(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementCounter::onTrace, this);
  }
  ~StatementCounter() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  [[nodiscard]] int count() const { return count_; }

 private:
  static int onTrace(unsigned, void* self, void*, void*) {
    ++static_cast<StatementCounter*>(self)->count_;
    return 0;
  }
  sqlite3* db_;
  int count_ = 0;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The key store channel in memory. Replies come on the main loop, like the
// real plugin's.
class FakeKeyStoreChannels final : public MethodChannels {
 public:
  std::map<std::string, std::string> entries;
  std::optional<ChannelError> readError;
  std::optional<ChannelError> writeError;
  int writes = 0;

  void invoke(const std::string& channel, const std::string& method, GVariant* args, Reply reply) override {
    VariantRef owned = VariantRef::take(args);
    VariantRef result;
    std::optional<ChannelError> error;
    if (channel != "SecureKeyStore") {
      error = ChannelError{"no_channel", channel};
    } else if (method == "read") {
      const char* key = nullptr;
      g_variant_get(owned.get(), "(&s)", &key);
      if (readError) {
        error = readError;
      } else {
        const auto it = entries.find(key);
        result = VariantRef::take(
            g_variant_new("(ms)", it != entries.end() ? it->second.c_str() : static_cast<const char*>(nullptr)));
      }
    } else if (method == "write") {
      ++writes;
      const char* key = nullptr;
      const char* value = nullptr;
      g_variant_get(owned.get(), "(&s&s)", &key, &value);
      if (writeError) {
        error = writeError;
      } else {
        entries[key] = value;
      }
    } else {
      error = ChannelError{"no_method", method};
    }
    auto* pending = new Pending{std::move(reply), std::move(result), std::move(error)};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          p->reply(std::move(p->result), std::move(p->error));
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<Pending*>(data); });
  }

 private:
  struct Pending {
    Reply reply;
    VariantRef result;
    std::optional<ChannelError> error;
  };
};

}  // namespace klemvora::testing
