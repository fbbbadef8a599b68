// Backup and restore of a large organization: 100,000 students with
// 1,000,000 money ledger rows in an encrypted tenant database. Each whole
// operation runs beside its unavoidable parts, each measured alone on the
// same bytes through the libraries' C APIs (*Direct):
//  - Backup (the worker's part of createBackup: plain copy, gzip, envelope,
//    file written) against VacuumIntoMemoryDirect + Gzip6Direct +
//    Argon2idDirect + AesGcmEncryptDirect + WriteFileDirect;
//  - Restore (preview of the chosen file, then the registry's restore)
//    against ReadFileDirect + Argon2idDirect + AesGcmDecryptDirect +
//    GunzipDirect + QuickCheckDirect + VacuumIntoKeyedFileDirect.
// After the runs it prints each sum and ratio. Target: within 1.2x.
// BackupOnMainLoop and RestoreOnMainLoop run the asynchronous forms as the
// dialogs do and report, as max_ui_gap_ms, the longest time the main loop
// went without running a 1 ms timer (target: never above 100 ms), beside
// WorkerOnMainLoopDirect: the same loop while a bare thread compresses.
// Build optimised (CMAKE_BUILD_TYPE=Release, no sanitizers).

#include <argon2.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/di/org_crypto_service.h"
#include "database/app_database.h"
#include "database/encrypted_connection.h"
#include "database/sqlite_handle.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "features/organizations/data/services/backup_format.h"
#include "features/organizations/data/services/database_backup_service.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "platform/file_dialogs.h"
#include "platform/scheduling.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kStudents = 100'000;
// generate() makes the even rows debits and the odd ones credits, so ten rows give each student
// five of either kind.
constexpr int kLedgerRowsPerStudent = 10;
constexpr const char* kPassword = "Пароль-для-бэкапа-1";

// Built once and shared by the benchmarks. Deriving from TempFolder orders both ends of its life:
// the folder exists before any member is constructed, and it is removed only after the destructor
// body below has closed the database inside it.
struct Fixture : bench::TempFolder {
  std::shared_ptr<SystemDatabase> system;
  std::unique_ptr<SystemOrganizationsRepository> repository;
  std::shared_ptr<TenantDatabase> db;
  std::filesystem::path databaseFile;
  std::string key;
  std::filesystem::path backupFile;
  // The same bytes as a backup of the organization holds, one stage each.
  Bytes plain;
  // Gzip stream of `plain`: the input of both GunzipDirect and the AES-GCM benchmarks, so neither
  // depends on another benchmark having run.
  Bytes compressed;
  // The complete file as buildBackupFile returns it, also stored at backupFile. WriteFileDirect
  // writes these bytes from memory, while ReadFileDirect and the restores start from the stored
  // copy.
  Bytes backup;
  std::array<std::uint8_t, 16> salt{};
  // Twelve bytes is the default IV length of GCM in OpenSSL, so aesGcm can pass it without setting
  // a length first.
  std::array<std::uint8_t, 12> nonce{};

  // The order matters: generate() has to commit its rows before buildBackupFile and plainCopyOf
  // run, because those are given the database's path and key rather than the open connection.
  // `compressed` in turn needs `plain`.
  Fixture() : TempFolder("kv-bench-backups-XXXXXX") {
    system = std::make_shared<SystemDatabase>(openEncryptedDatabase(
        folder, std::string(kSystemDatabaseStem), "system-key-0123456789abcdefghijklmnopqrstuv="));
    repository = std::make_unique<SystemOrganizationsRepository>(
        system, std::make_shared<const OrgCryptoService>(), generateUuidV7, folder,
        std::make_shared<OpenTenantDatabases>());
    const std::string id = repository->create("Студия");
    db = repository->openTenantDatabase(*repository->getById(id));
    databaseFile = db->connection().path();
    key = db->encryptionKey();
    generate();
    backupFile = folder / "bench.kvbk";
    backup = DatabaseBackupService::buildBackupFile(databaseFile, key, std::string(kPassword));
    DatabaseBackupService::writeFileReplacing(backupFile, backup);
    plain = DatabaseBackupService::plainCopyOf(databaseFile, key);
    compressed = gzipDeflate(plain);
    // Fixed patterns instead of random bytes, so runs of the program work on equal input: the salt
    // goes 1, 8, 15 up to 106, and the nonce 3, 8, 13 up to 58.
    for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(i * 5 + 3);
    std::fprintf(stderr, "organization file %.1f MB, plain copy %.1f MB, gzip %.1f MB, backup %.1f MB\n",
                 static_cast<double>(std::filesystem::file_size(databaseFile)) / 1e6,
                 static_cast<double>(plain.size()) / 1e6, static_cast<double>(compressed.size()) / 1e6,
                 static_cast<double>(backup.size()) / 1e6);
  }
  // Runs before the base class removes the folder. The tenant database is closed and released
  // first, then the repository that opened it, then the system database that the repository was
  // built on.
  ~Fixture() {
    db->close();
    db.reset();
    repository.reset();
    system.reset();
  }

  // Students with Russian names, ten money rows each, one in fifty deleted.
  void generate() {
    // The fixed seed repeats the amounts and deleted flags from run to run. The ids come from
    // generateUuidV7 and do not depend on the seed.
    sqlite3* h = db->handle();
    std::mt19937 rng(20261217);
    const std::array first = {"Анна", "Борис", "Вера", "Глеб", "Дарья", "Егор", "Жанна", "Иван", "Кира", "Лев"};
    const std::array last = {"Иванова", "Смирнов", "Кузнецова", "Попов", "Васильева", "Петров", "Соколова"};
    std::uniform_int_distribution<int> amount(500, 3000);
    std::uniform_int_distribution<int> percent(0, 99);
    // One transaction around all 1,100,000 inserts. Without it SQLite would commit each insert by
    // itself, and building the fixture would take far longer.
    executeSql(h, "BEGIN");
    Statement student(h,
                      "INSERT INTO students (id, first_name, last_name, gender, created_at, updated_at) "
                      "VALUES (?, ?, ?, ?, 1700000000, 1700000000)");
    Statement money(h,
                    "INSERT INTO student_money_transactions (id, debit, credit, student_id, created_at, updated_at, "
                    "is_deleted) VALUES (?, ?, ?, ?, 1700000000, 1700000000, ?)");
    for (int i = 0; i < kStudents; ++i) {
      const std::string id = generateUuidV7();
      // The first name changes with every student and the last name after every ten, so a pair of
      // names comes back after 70 students. For i = 75 this gives first[5] and last[7 % 7], which
      // is last[0]. The last value cycles through 0, 1 and 2.
      student.bindAll({id, std::string(first[i % first.size()]), std::string(last[(i / 10) % last.size()]), i % 3});
      (void)student.step();
      // Both statements are prepared once and reused, so each is cleared after its step, before
      // the next row is bound.
      student.clear();
      for (int j = 0; j < kLedgerRowsPerStudent; ++j) {
        const bool debit = j % 2 == 0;
        // A debit is 500 to 3000 and a credit half of such a draw, rounded down, so 250 to 1500: a
        // draw of 501 gives 250. Each row draws one amount and then one percent. The braces
        // guarantee that left-to-right order, which keeps the seeded sequence repeatable.
        money.bindAll({generateUuidV7(), debit ? amount(rng) : 0, debit ? 0 : amount(rng) / 2, id,
                       percent(rng) < 2 ? 1 : 0});
        (void)money.step();
        money.clear();
      }
    }
    executeSql(h, "COMMIT");
  }

  static Bytes gzipDeflate(const Bytes& in) {
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own. GunzipDirect passes the same sum and would refuse a stream in another wrapper.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    // deflateBound depends on the settings made by deflateInit2, so it comes after it. A buffer of
    // that size lets the single Z_FINISH call below complete; with a smaller one deflate could
    // stop before Z_STREAM_END and this would throw.
    Bytes out(deflateBound(&z, in.size()));
    // zlib declares next_in without const by default, but deflate only reads from it.
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    // Cuts the buffer from the worst-case bound to the bytes really produced; callers take
    // out.size() as the length of the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }
};

// Built on the first call, by whichever benchmark runs first. The benchmarks call it before their
// timing loop, so the long setup is not part of any measured time. It is destroyed at program
// exit.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// ---- the whole operations ---------------------------------------------------

void Backup(benchmark::State& state) {
  Fixture& f = fixture();
  // A file of its own, so that backupFile, which the restores read, stays as the fixture wrote it.
  // The second iteration replaces the output of the first.
  const auto out = f.folder / "out.kvbk";
  for (auto _ : state) {
    const Bytes file = DatabaseBackupService::buildBackupFile(f.databaseFile, f.key, std::string(kPassword));
    DatabaseBackupService::writeFileReplacing(out, file);
  }
}

void Restore(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const BackupPreviewResult preview = DatabaseBackupService::previewBackup(f.backupFile, std::string(kPassword));
    // Takes the bytes the preview already decrypted, so the two calls together make one restore
    // from the file.
    const std::string id = f.repository->restoreFromDecryptedBytes("Копия", *preview.databaseBytes);
    // Each restore adds an organization. Deleting it with the clock stopped starts the next
    // iteration from the same state without counting the cleanup.
    state.PauseTiming();
    f.repository->hardDelete(id);
    state.ResumeTiming();
  }
}

// ---- their parts, one by one ------------------------------------------------

void VacuumIntoMemoryDirect(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    sqlite3* source = nullptr;
    // SQLITE_OPEN_URI is needed on this connection too: it makes the name in VACUUM INTO below be
    // read as a URI, which is how the memdb VFS gets chosen.
    sqlite3_open_v2(f.databaseFile.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    const std::string keyPragma = strCat("PRAGMA key = '", f.key, "';");
    // The key has to be set before anything reads the database, as the pages cannot be understood
    // without it.
    executeSql(source, keyPragma);
    sqlite3* target = nullptr;
    // A memdb name that starts with a slash is shared by the connections of this process, so
    // `target` sees what VACUUM INTO writes through `source`. It is opened first and held open
    // because such a database disappears with its last connection.
    sqlite3_open_v2("file:/bench-copy?vfs=memdb", &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                    nullptr);
    executeSql(source, "VACUUM INTO 'file:/bench-copy?vfs=memdb';");
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a separate allocation holding the whole database, which the
    // caller must release with sqlite3_free.
    unsigned char* bytes = sqlite3_serialize(target, "main", &size, 0);
    benchmark::DoNotOptimize(bytes);
    sqlite3_free(bytes);
    // Closing the last connection drops the shared memory database. The next iteration needs that,
    // since VACUUM INTO refuses a target that already has content.
    sqlite3_close(target);
    sqlite3_close(source);
  }
}

void Gzip6Direct(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(Fixture::gzipDeflate(f.plain));
}

void GunzipDirect(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    // The unpacked size is known from the fixture, so one inflate call with Z_FINISH can reach the
    // end of the stream without growing the buffer.
    Bytes out(f.plain.size());
    z.next_in = f.compressed.data();
    z.avail_in = static_cast<uInt>(f.compressed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
}

void Argon2idDirect(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string password = kPassword;
  for (auto _ : state) {
    std::array<std::uint8_t, 32> key{};
    // Three passes over 65,536 KiB, which is 64 MiB, in one lane. The result is 32 bytes, the key
    // length AES-256 takes. This time counts in both sums, as a backup and a restore each derive a
    // key.
    if (argon2id_hash_raw(3, 65536, 1, password.data(), password.size(), f.salt.data(), f.salt.size(), key.data(),
                          key.size()) != ARGON2_OK) {
      state.SkipWithError("argon2");
    }
    benchmark::DoNotOptimize(key.data());
  }
}

// AES-256-GCM of `in` (encrypt) or of the ciphertext with its tag (decrypt).
void aesGcm(bool encrypt, const Bytes& in, Bytes& out, std::array<std::uint8_t, 16>& tag) {
  // Encryption and decryption must use the same key and nonce, or the tag check fails. Both are
  // fixed here because only the time matters and the output is never kept.
  static const std::array<std::uint8_t, 32> key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int length = 0;
  // GCM output is as long as its input and the tag is held apart, so no room for padding is
  // needed. Callers keep `out` between iterations, so later calls reuse its memory.
  out.resize(in.size());
  if (encrypt) {
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), fixture().nonce.data());
    EVP_EncryptUpdate(ctx, out.data(), &length, in.data(), static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + length, &length);
    // The tag covers the whole message and can be read only after the final call.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  } else {
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), fixture().nonce.data());
    EVP_DecryptUpdate(ctx, out.data(), &length, in.data(), static_cast<int>(in.size()));
    // The expected tag has to be set before the final call, which compares it with the computed
    // one.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    // Until this returns 1, the bytes in `out` are decrypted but not authenticated. A changed
    // ciphertext, tag, key or nonce ends here.
    if (EVP_DecryptFinal_ex(ctx, out.data() + length, &length) != 1) throw std::runtime_error("tag");
  }
  EVP_CIPHER_CTX_free(ctx);
}

void AesGcmEncryptDirect(benchmark::State& state) {
  Fixture& f = fixture();
  Bytes out;
  std::array<std::uint8_t, 16> tag{};
  for (auto _ : state) {
    aesGcm(true, f.compressed, out, tag);
    benchmark::DoNotOptimize(out.data());
  }
}

void AesGcmDecryptDirect(benchmark::State& state) {
  Fixture& f = fixture();
  Bytes sealed;
  std::array<std::uint8_t, 16> tag{};
  // Sealed once ahead of the loop, so only decryption is timed. The loop passes the tag in and
  // leaves it unchanged.
  aesGcm(true, f.compressed, sealed, tag);
  Bytes out;
  for (auto _ : state) {
    aesGcm(false, sealed, out, tag);
    benchmark::DoNotOptimize(out.data());
  }
}

// The backup's bytes beside the target, synced, renamed over it.
void WriteFileDirect(benchmark::State& state) {
  Fixture& f = fixture();
  const auto out = f.folder / "direct.kvbk";
  const auto partial = f.folder / "direct.kvbk.part";
  for (auto _ : state) {
    // O_TRUNC empties a partial file left from before, so its old tail cannot remain behind
    // shorter content.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write counts as a failure as well as an error return, since the time would then
    // cover only part of the file.
    if (::write(fd, f.backup.data(), f.backup.size()) != static_cast<ssize_t>(f.backup.size())) {
      state.SkipWithError("write");
    }
    ::fsync(fd);
    ::close(fd);
    // Both names are in one folder, so the rename replaces the target in one step. As the sync
    // comes before it, the final name does not get to point at data that has not been flushed.
    std::filesystem::rename(partial, out);
  }
}

void ReadFileDirect(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // The size query and the allocation are inside the loop, so they count as part of reading the
    // file.
    Bytes bytes(std::filesystem::file_size(f.backupFile));
    const int fd = ::open(f.backupFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("read");
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The integrity check a restore runs on the untrusted copy, in memory.
void QuickCheckDirect(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // SQLite works directly on the fixture's buffer here: without the free-on-close flag it does
    // not take ownership, so `plain` must outlive the connection. The read-only flag keeps the
    // shared bytes unchanged for the other benchmarks.
    sqlite3_deserialize(db, "main", f.plain.data(), static_cast<sqlite3_int64>(f.plain.size()),
                        static_cast<sqlite3_int64>(f.plain.size()), SQLITE_DESERIALIZE_READONLY);
    executeSql(db, "PRAGMA quick_check;");
    sqlite3_close(db);
  }
}

// The plain copy, from memory into a new keyed file.
void VacuumIntoKeyedFileDirect(benchmark::State& state) {
  Fixture& f = fixture();
  const auto target = f.folder / "direct.sqlite";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    // The URI flag lets the VACUUM INTO below read its target as a URI, with the key as a
    // parameter instead of as part of the file name.
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    sqlite3_deserialize(db, "main", f.plain.data(), static_cast<sqlite3_int64>(f.plain.size()),
                        static_cast<sqlite3_int64>(f.plain.size()), SQLITE_DESERIALIZE_READONLY);
    executeSql(db, strCat("VACUUM INTO 'file:", target.string(), "?key=bench-tenant-key-0123456789abcdef';"));
    sqlite3_close(db);
    // VACUUM INTO fails if its target already has content, so the file goes after each iteration,
    // with the clock stopped.
    state.PauseTiming();
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
}

// ---- the main loop while the asynchronous forms run -------------------------

// Answers the save dialog at once with a file of the bench's folder.
class InstantDialogs final : public FileDialogs {
 public:
  explicit InstantDialogs(std::filesystem::path to) : to_(std::move(to)) {}
  void chooseSaveLocation(const std::string&, const std::string&, SaveDone done) override {
    // The answer goes through runSoon instead of being given inside this call. The closure holds
    // its own copies of the callback and the path, so it does not need this object to stay alive.
    runSoon([done = std::move(done), to = to_] { done(to); });
  }
  void chooseFilesToOpen(const std::string&, OpenDone done) override {
    // Answers with an empty selection.
    runSoon([done = std::move(done)] { done({}); });
  }

 private:
  std::filesystem::path to_;
};

// Runs the main loop until `finished`, with a 1 ms timer on it; answers the
// longest gap between two runs of the timer, in milliseconds.
double longestMainLoopGap(const std::function<bool()>& finished) {
  using Clock = std::chrono::steady_clock;
  // `last` starts at the moment of creation, so the wait for the first tick counts too. With ticks
  // 1, 2 and 45 ms after the start, the gaps are 1, 1 and 43 ms and the answer is 43.
  struct Watch {
    Clock::time_point last = Clock::now();
    double longest = 0;
  } watch;
  const guint timer = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        auto& w = *static_cast<Watch*>(data);
        const auto now = Clock::now();
        w.longest = std::max(w.longest, std::chrono::duration<double, std::milli>(now - w.last).count());
        w.last = now;
        return G_SOURCE_CONTINUE;
      },
      &watch);
  while (!finished()) g_main_context_iteration(nullptr, TRUE);
  // The timer holds a pointer to `watch` on this stack frame, so it must be removed before
  // returning.
  g_source_remove(timer);
  return watch.longest;
}

void BackupOnMainLoop(benchmark::State& state) {
  Fixture& f = fixture();
  auto dialogs = std::make_shared<InstantDialogs>(f.folder / "async.kvbk");
  // The largest gap over all iterations is reported, not a mean, so one long stall is enough to
  // show.
  double longest = 0;
  for (auto _ : state) {
    // The callback refers to this local. That works because the iteration does not leave the loop
    // below before the callback has set it.
    bool done = false;
    DatabaseBackupService::createBackup(f.db, "Студия", std::string(kPassword), dialogs,
                                        [&](BackgroundResult<bool> r) {
                                          // A false value is treated like an error and ends the
                                          // program, because there would be no finished backup to
                                          // report on.
                                          if (!r.ok() || !*r.value) std::abort();
                                          done = true;
                                        });
    longest = std::max(longest, longestMainLoopGap([&] { return done; }));
  }
  state.counters["max_ui_gap_ms"] = longest;
}

void RestoreOnMainLoop(benchmark::State& state) {
  Fixture& f = fixture();
  double longest = 0;
  for (auto _ : state) {
    // Doubles as the completion flag: it stays empty through the preview and is filled only when
    // the restore delivers the new organization's id.
    std::optional<std::string> id;
    DatabaseBackupService::previewBackupAsync(
        f.backupFile, std::string(kPassword), [&](BackgroundResult<BackupPreviewResult> preview) {
          // The restore starts from the preview's callback, so the single wait below covers both
          // stages and the handover between them.
          f.repository->restoreFromDecryptedBytesAsync("Копия", preview.get().databaseBytes,
                                                       [&](std::string newId, std::exception_ptr error) {
                                                         if (error) std::abort();
                                                         id = newId;
                                                       });
        });
    longest = std::max(longest, longestMainLoopGap([&] { return id.has_value(); }));
    state.PauseTiming();
    f.repository->hardDelete(*id);
    state.ResumeTiming();
  }
  state.counters["max_ui_gap_ms"] = longest;
}

// The same main loop while a bare thread compresses the plain copy: how long
// this machine leaves the loop waiting when a worker is busy, whatever the
// worker does.
void WorkerOnMainLoopDirect(benchmark::State& state) {
  Fixture& f = fixture();
  double longest = 0;
  for (auto _ : state) {
    // Atomic because the worker thread sets it while the main loop's thread reads it.
    std::atomic<bool> done = false;
    std::thread worker([&] {
      benchmark::DoNotOptimize(Fixture::gzipDeflate(f.plain));
      done = true;
      // Comes after `done` is set, so a main loop sleeping in its blocking iteration wakes and
      // finds the work finished.
      g_main_context_wakeup(nullptr);
    });
    longest = std::max(longest, longestMainLoopGap([&] { return done.load(); }));
    // The worker may still be inside the wakeup call when the loop ends. Joining keeps `done`
    // alive until the thread is over, and destroying a thread that is still joinable would
    // terminate the program.
    worker.join();
  }
  state.counters["max_ui_gap_ms"] = longest;
}

// The iteration count is fixed because each pass is long; otherwise the library would choose it
// from the measured time. This benchmark is registered first, so in a full run it is the one that
// builds the fixture.
BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(VacuumIntoMemoryDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Gzip6Direct)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Argon2idDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(AesGcmEncryptDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(WriteFileDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Restore)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ReadFileDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(AesGcmDecryptDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(GunzipDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(QuickCheckDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(VacuumIntoKeyedFileDirect)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BackupOnMainLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RestoreOnMainLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(WorkerOnMainLoopDirect)->Unit(benchmark::kMillisecond)->Iterations(2);

// Keeps each run's mean time, to print the sums of the parts at the end.
class SumsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base class prints the usual table; this class only records the times in addition.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        // The adjusted time is per iteration and in the benchmark's own unit. All of them are
        // registered in milliseconds, so the values can be added together.
        real_[run.benchmark_name()] = run.GetAdjustedRealTime();
        cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    summarize("Backup", {"VacuumIntoMemoryDirect", "Gzip6Direct", "Argon2idDirect", "AesGcmEncryptDirect",
                         "WriteFileDirect"});
    summarize("Restore", {"ReadFileDirect", "Argon2idDirect", "AesGcmDecryptDirect", "GunzipDirect",
                          "QuickCheckDirect", "VacuumIntoKeyedFileDirect"});
  }

 private:
  // Real time and the calling thread's CPU time: on a busy machine the
  // second is the steadier figure (every step here runs on that thread).
  void summarize(const std::string& whole, const std::vector<std::string>& parts) {
    for (auto* times : {&real_, &cpu_}) {
      if (!times->contains(whole)) return;
      double sum = 0;
      for (const std::string& part : parts) {
        // A part without a recorded time ends the summary without output, so a sum that lacks a
        // part is never printed.
        if (!times->contains(part)) return;
        sum += times->at(part);
      }
      std::fprintf(stdout, "%s (%s): %.0f ms, its parts %.0f ms, ratio %.2f\n", whole.c_str(),
                   times == &real_ ? "real" : "cpu", times->at(whole), sum, times->at(whole) / sum);
    }
  }
  std::map<std::string, double> real_;
  std::map<std::string, double> cpu_;
};

}  // namespace
}  // namespace klemvora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An unknown argument ends the program here, before the large fixture is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  klemvora::SumsReporter reporter;
  // A reporter passed here takes the place of the default console one, which is why SumsReporter
  // derives from ConsoleReporter.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
