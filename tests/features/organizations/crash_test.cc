// Create, rename and delete interrupted by a kill before each of their
// writes: a child process runs them and dies with SIGKILL at the n-th write
// (every write, truncation and unlink SQLite makes, and every rename or
// removal of the registry), for n = 1, 2, ... until a run gets through. After
// each kill, what the next start does must leave every registered
// organization whole: its file opens with its key, passes integrity_check and
// bears the same name as its row; no file lacks a row and no row a file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/di/org_crypto_service.h"
#include "database/app_database.h"
#include "database/data_folder.h"
#include "database/sqlite_handle.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "platform/durable_files.h"
#include "platform/uuid.h"
#include "database/test_support.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

constexpr const char* kSystemKey = "crash-test-system-key-0123456789abcdefghijk=";

// The child's countdown to its death, and the file it names its last step in.
long writesLeft = -1;
int lastStepFd = -1;

// Counts one write of `what` on `fd` (or `path`); the n-th is never made.
void countWrite(const char* what, int fd, const char* path = nullptr) {
  if (writesLeft <= 0 || --writesLeft != 0) return;
  char target[512] = "";
  if (path == nullptr && fd >= 0) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0) target[length] = '\0';
    path = target;
  }
  const std::string step = std::string(what) + " " + (path != nullptr ? std::filesystem::path(path).filename().string() : "");
  if (lastStepFd >= 0) (void)::write(lastStepFd, step.data(), step.size());
  raise(SIGKILL);
}

void countFileChange() { countWrite("rename or removal", -1, "(registry)"); }

// SQLite's Unix file layer lets its system calls be replaced: each call that
// changes a file first counts, then does what it did.
sqlite3_syscall_ptr realPwrite = nullptr;
sqlite3_syscall_ptr realPwrite64 = nullptr;
sqlite3_syscall_ptr realWrite = nullptr;
sqlite3_syscall_ptr realFtruncate = nullptr;
sqlite3_syscall_ptr realUnlink = nullptr;

ssize_t countedPwrite(int fd, const void* data, size_t size, off_t offset) {
  countWrite("write", fd);
  return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(realPwrite)(fd, data, size, offset);
}
ssize_t countedPwrite64(int fd, const void* data, size_t size, off64_t offset) {
  countWrite("write", fd);
  return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(realPwrite64)(fd, data, size, offset);
}
ssize_t countedWrite(int fd, const void* data, size_t size) {
  countWrite("write", fd);
  return reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(realWrite)(fd, data, size);
}
int countedFtruncate(int fd, off_t size) {
  countWrite("truncate", fd);
  return reinterpret_cast<int (*)(int, off_t)>(realFtruncate)(fd, size);
}
int countedUnlink(const char* path) {
  countWrite("unlink", -1, path);
  return reinterpret_cast<int (*)(const char*)>(realUnlink)(path);
}

void countEveryWrite() {
  sqlite3_vfs* unix = sqlite3_vfs_find("unix");
  ASSERT_NE(unix, nullptr);
  const auto replace = [&](const char* name, sqlite3_syscall_ptr& real, sqlite3_syscall_ptr counted) {
    real = unix->xGetSystemCall(unix, name);
    if (real != nullptr) {
      ASSERT_EQ(unix->xSetSystemCall(unix, name, counted), SQLITE_OK) << name;
    }
  };
  replace("pwrite", realPwrite, reinterpret_cast<sqlite3_syscall_ptr>(&countedPwrite));
  replace("pwrite64", realPwrite64, reinterpret_cast<sqlite3_syscall_ptr>(&countedPwrite64));
  replace("write", realWrite, reinterpret_cast<sqlite3_syscall_ptr>(&countedWrite));
  replace("ftruncate", realFtruncate, reinterpret_cast<sqlite3_syscall_ptr>(&countedFtruncate));
  replace("unlink", realUnlink, reinterpret_cast<sqlite3_syscall_ptr>(&countedUnlink));
  setFileChangeHook(&countFileChange);
}

// A folder of its own under /dev/shm, or the usual temporary folder.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/dev/shm/kv-crash-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) {
      path_ = pattern;
    } else {
      fallback_.emplace();
      path_ = fallback_->path();
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!fallback_) std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<testing::TempDir> fallback_;
};

int cheapKeyDerivation(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3mc_config_cipher(db, "chacha20", "kdf_iter", 2);
  return SQLITE_OK;
}

struct Registry {
  explicit Registry(const std::filesystem::path& folder, FileCreation creation = FileCreation::kMustExist)
      : system(std::make_shared<SystemDatabase>(openEncryptedDatabase(folder, "system_db", kSystemKey, creation))),
        repository(system, std::make_shared<const OrgCryptoService>(), generateUuidV7, folder,
                   std::make_shared<OpenTenantDatabases>()) {}
  std::shared_ptr<SystemDatabase> system;
  SystemOrganizationsRepository repository;
};

// The operations under test, on a folder that holds "Альфа" and "Бета".
[[noreturn]] void runOperations(const std::filesystem::path& folder, long killAt) {
  int status = 0;
  try {
    Registry registry(folder);
    const auto rows = registry.system->systemOrganizations().select();
    writesLeft = killAt;
    const std::string created = registry.repository.create("Гамма");
    for (const SystemOrganization& row : rows) {
      const auto organization = OrganizationEntity::fromRow(row);
      if (row.name == "Альфа") {
        auto db = registry.repository.openTenantDatabase(organization);
        status |= registry.repository.update(row.id, "Альфа-студия", *db) ? 0 : 2;
        db->close();
      } else {
        registry.repository.hardDelete(row.id);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "operations failed: %s\n", e.what());
    status = 3;
  }
  std::_Exit(status);
}

std::string integrityOf(Database& db) {
  Statement check(db.handle(), "PRAGMA integrity_check;");
  return check.step() ? reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)) : "no answer";
}

// What the next start does, then every promise of the registry: the problems
// found, one a line, or nothing.
std::string problemsAfterRestart(const std::filesystem::path& folder) {
  std::string problems;
  const auto problem = [&](const std::string& text) { problems += text + "\n"; };
  try {
    if (inspectSystemDatabase(folder) != SystemFileState::kExisting) problem("the system database is not there");
    Registry registry(folder);
    SystemOrganizationsRepository::finishInterruptedChanges(*registry.system, folder);
    if (integrityOf(*registry.system) != "ok") problem("the system database fails integrity_check");

    std::set<std::string> names;
    std::set<std::string> files;
    for (const SystemOrganization& row : registry.system->systemOrganizations().select()) {
      const auto organization = OrganizationEntity::fromRow(row);
      files.insert(SystemOrganizationsRepository::stemOf(row.id) + ".sqlite");
      auto db = registry.repository.openTenantDatabase(organization);
      // As the organization's first opening does.
      registry.repository.repairName(organization, *db);
      if (integrityOf(*db) != "ok") problem(row.name + " fails integrity_check");
      const auto metas = db->organizationMetas().select();
      if (metas.size() != 1) {
        problem(row.name + " has " + std::to_string(metas.size()) + " metadata rows");
        continue;
      }
      const std::string listed = registry.repository.getById(row.id)->name;
      if (listed != metas.front().name) problem("listed as " + listed + " but named " + metas.front().name);
      names.insert(metas.front().name);
      db->close();
    }
    // Each organization is before or after its change, never in between.
    if (names.contains("Альфа") == names.contains("Альфа-студия")) problem("the renamed organization is lost");
    if (names.size() > 3) problem("more organizations than were ever made");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("system_db")) continue;
      // A rollback journal beside a registered file is SQLite's own: it was
      // played back (or found empty) when the file was opened above, and
      // goes with the file's next write.
      if (name.ends_with("-journal")) name.resize(name.size() - 8);
      if (!files.contains(name)) problem(entry.path().filename().string() + " has no row (or is left over)");
    }
    registry.system->close();
  } catch (const std::exception& e) {
    problem(std::string("the next start failed: ") + e.what());
  }
  return problems;
}

// One kill point in a process of its own: copies the baseline, runs the
// operations in a child killed before write `killAt`, then checks what the
// next start makes of it. Writes the step it was killed at and any problems
// to `report`; exits 0 after a kill, 1 when the operations got through.
[[noreturn]] void runKillPoint(const std::filesystem::path& baseline, const std::filesystem::path& folder,
                               const std::filesystem::path& report, long killAt) {
  std::filesystem::copy(baseline, folder);
  const std::filesystem::path stepFile = folder.string() + ".step";
  const pid_t child = fork();
  if (child == 0) {
    lastStepFd = ::open(stepFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    countEveryWrite();
    runOperations(folder, killAt);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  std::string text = killed ? testing::readFile(stepFile) : "none";
  if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    text += "\nthe operations failed without a kill, status " + std::to_string(status);
  }
  text += "\n" + problemsAfterRestart(folder);
  std::ofstream(report) << text;
  std::_Exit(killed ? 0 : 1);
}

TEST(CrashTest, EveryInterruptedCreateRenameAndDeleteIsFinishedOrUndoneByTheNextStart) {
  // Every start of the check derives keys several times: a cheap derivation
  // keeps a few hundred starts within seconds. Files, keys and ciphers are
  // otherwise the application's own, and the derivation has no part in the
  // order of writes.
  ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&cheapKeyDerivation)), SQLITE_OK);
  // In memory where the machine has it: the operations flush to disk at each
  // step, and a few hundred runs of them would spend their time waiting for it.
  const ScratchFolder dir;
  const std::filesystem::path baseline = std::filesystem::path(dir.path()) / "baseline";
  {
    Registry registry(baseline, FileCreation::kMayCreate);
    (void)registry.repository.create("Альфа");
    (void)registry.repository.create("Бета");
    registry.system->close();
  }
  const auto started = std::chrono::steady_clock::now();
  // A few kill points at once, each in its own process and folder.
  constexpr int kInFlight = 3;
  std::map<pid_t, long> running;
  long next = 1;
  long finishedAt = 0;  // the first point the operations got through, once known
  const auto reportOf = [&](long point) { return std::filesystem::path(dir.path()) / ("report-" + std::to_string(point)); };
  fflush(nullptr);
  while (true) {
    while (finishedAt == 0 && static_cast<int>(running.size()) < kInFlight && next < 2000) {
      const long point = next++;
      const pid_t worker = fork();
      ASSERT_GE(worker, 0);
      if (worker == 0) runKillPoint(baseline, std::filesystem::path(dir.path()) / ("run-" + std::to_string(point)), reportOf(point), point);
      running[worker] = point;
    }
    if (running.empty()) break;
    int status = 0;
    const pid_t done = waitpid(-1, &status, 0);
    ASSERT_GT(done, 0);
    const long point = running.at(done);
    running.erase(done);
    const std::string report = testing::readFile(reportOf(point));
    const std::size_t firstLine = report.find('\n');
    const std::string problems = firstLine == std::string::npos ? report : report.substr(firstLine + 1);
    EXPECT_TRUE(problems.find_first_not_of('\n') == std::string::npos)
        << "killed before write " << point << " (" << report.substr(0, firstLine) << "):\n" << problems;
    const bool killed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!killed && (finishedAt == 0 || point < finishedAt)) finishedAt = point;
  }
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&cheapKeyDerivation));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / 1000.0;
  // Points past the first run that got through are not kill points.
  const long killPoints = finishedAt - 1;
  std::printf("kill points: %ld, %.1f s\n", killPoints, seconds);
  RecordProperty("kill_points", static_cast<int>(killPoints));
  EXPECT_GE(killPoints, 30) << "the hook did not see the operations' writes";
}

}  // namespace
}  // namespace klemvora
