// A file written with foreign keys off can hold rows that name students who
// are not there (an old program, a hand-edited copy). Backed up and restored
// it still opens: its ledgers list those rows under "Неизвестный студент",
// a ticket sells to its students, and a referrer that does not exist earns
// nothing instead of failing the sale.

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "database/sqlite_handle.h"
#include "database/unicode_like.h"
#include "features/ledgers/presentation/screens/ledger_transactions_screen.h"
#include "features/ledgers/presentation/widgets/ledger_transaction_detail_view.h"
#include "features/organizations/data/services/database_backup_service.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/tickets/data/tickets_repository.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;
using testing::findLabel;
using testing::findMapped;
using testing::organizationScope;
using testing::settle;

// A loaded machine (the whole suite on two cores) may take seconds per page.
bool eventually(const std::function<bool()>& done) { return testing::runUntil(done, std::chrono::seconds(15)); }

// Runs `sql` on the organization's file through a connection of its own,
// keyed with the organization's key and with foreign keys off.
void writeWithoutForeignKeys(const std::filesystem::path& file, const std::string& key, const std::string& sql) {
  sqlite3* raw = nullptr;
  checkSqlite(raw, sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr));
  SqliteHandle db(raw);
  // The students table's triggers keep the folded name with the program's own function.
  registerUnicodeLike(raw);
  executeSql(raw, "PRAGMA key = '" + key + "';");
  executeSql(raw, "PRAGMA foreign_keys = OFF;");
  executeSql(raw, sql);
}

// One value of the restored file, read through the sqlite3 C API.
std::string scalar(const std::filesystem::path& file, const std::string& key, const std::string& sql) {
  sqlite3* raw = nullptr;
  checkSqlite(raw, sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr));
  SqliteHandle db(raw);
  executeSql(raw, "PRAGMA key = '" + key + "';");
  Statement statement(raw, sql);
  if (!statement.step()) return "none";
  const unsigned char* text = sqlite3_column_text(statement.get(), 0);
  return text == nullptr ? "NULL" : reinterpret_cast<const char*>(text);
}

// Opens the ledger's page and the detail of its only row that names no
// student; true when the detail says "Неизвестный студент".
template <class Ledger>
bool showsUnknownStudent(AppFixture& fixture, const std::string& orgId, const std::string& amount) {
  fixture.go("/organization/" + orgId + "/" + std::string(LedgerTraits<Ledger>::kRoute));
  using Screen = LedgerTransactionsScreen<Ledger>;
  Screen* screen = nullptr;
  AppExpressiveListTile* ghostRow = nullptr;
  const bool listed = eventually([&] {
    screen = findMapped<Screen>(fixture);
    if (screen == nullptr || screen->listDetail() == nullptr) return false;
    for (AppExpressiveListTile* row : screen->listDetail()->rows()) {
      if (accessibleName(*row).raw().starts_with(amount)) ghostRow = row;
    }
    return ghostRow != nullptr;
  });
  EXPECT_TRUE(listed) << "the row without its student is listed";
  if (!listed) return false;
  ghostRow->activateTile();
  return eventually([&] {
    auto* detail = findMapped<LedgerTransactionDetailView<Ledger>>(fixture);
    return detail != nullptr && findLabel(*detail, "Неизвестный студент") != nullptr;
  });
}

TEST(RestoredFileWithMissingStudents, ListsItsRowsAndSells) {
  AppFixture fixture(1280, 720);
  auto registry = fixture.container().read(systemOrganizationsRepositoryProvider);
  const std::string oldId = registry->create("Старая студия");
  const OrganizationEntity old = *registry->getById(oldId);
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string at = std::to_string(now);
  // Вера was referred by a student who is gone; "ghost" pays and visits but
  // has no row of their own.
  writeWithoutForeignKeys(registry->databaseFileOf(oldId), old.encryptionKey,
                          "UPDATE partner_settings SET percent = 10, max_days = 30;"
                          "INSERT INTO students (id, first_name, last_name, gender, referrer_id, created_at, "
                          "updated_at, is_deleted) VALUES ('vera', 'Вера', 'Лебедева', 2, 'gone', " + at + ", " + at +
                              ", 0);"
                          "INSERT INTO tickets (id, name, price, paid_money, paid_bonuses, total_amount, start_date, "
                          "created_at, updated_at) VALUES ('t-ghost', 'Старый', 800, 800, 0, 4, " + at + ", " + at +
                              ", " + at + ");"
                          "INSERT INTO ticket_students (id, student_id, ticket_id, created_at, updated_at) VALUES "
                          "('ts-ghost', 'ghost', 't-ghost', " + at + ", " + at + ");"
                          "INSERT INTO student_money_transactions (id, description, debit, credit, student_id, "
                          "ticket_id, created_at, updated_at) VALUES ('m-ghost', 'Старый долг', 0, 777, 'ghost', "
                          "'t-ghost', " + at + ", " + at + ");"
                          "INSERT INTO student_bonus_transactions (id, description, debit, credit, student_id, "
                          "created_at, updated_at) VALUES ('b-ghost', '', 55, 0, 'ghost', " + at + ", " + at + ");");
  ASSERT_EQ(scalar(registry->databaseFileOf(oldId), old.encryptionKey, "SELECT count(*) FROM pragma_foreign_key_check"),
            "4")
      << "the fixture does hold rows that name missing students";

  // Backed up and restored by the application's own code, with and without a
  // password, as the backup and restore dialogs do.
  std::string restoredId;
  for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("Пароль-1")}) {
    SCOPED_TRACE(password ? "with a password" : "without a password");
    const std::filesystem::path file = fixture.folder().file(password ? "protected.kvbk" : "plain.kvbk");
    DatabaseBackupService::writeFileReplacing(
        file, DatabaseBackupService::buildBackupFile(registry->databaseFileOf(oldId), old.encryptionKey, password));
    const BackupPreviewResult preview = DatabaseBackupService::previewBackup(file, password);
    ASSERT_TRUE(preview.databaseBytes);
    restoredId = registry->restoreFromDecryptedBytes(password ? "Копия с паролем" : "Копия", *preview.databaseBytes);
  }
  const OrganizationEntity restored = *registry->getById(restoredId);
  const std::filesystem::path restoredFile = registry->databaseFileOf(restoredId);

  // Its ledgers list the rows, each under "Неизвестный студент".
  fixture.go("/organization/" + restoredId);
  ASSERT_TRUE(eventually([&] { return organizationScope(fixture) != nullptr; }));
  EXPECT_TRUE(showsUnknownStudent<MoneyLedger>(fixture, restoredId, "-777 ₽"));
  EXPECT_TRUE(showsUnknownStudent<BonusLedger>(fixture, restoredId, "+55"));

  // A sale to Вера, 500 with nothing paid: she owes it, and the referrer who
  // does not exist gets no bonus row (the sale does not fail on the key).
  TicketFormModelCreate sale{.name = "Новый", .price = 500, .totalAmount = 4, .paidMoney = 0};
  sale.startDate = DateTimeNormalization::atStartOfDay(std::chrono::year{2025} / std::chrono::October / 20);
  sale.studentIds = {"vera"};
  std::string ticketId;
  ASSERT_NO_THROW(ticketId = organizationScope(fixture)->read(ticketsRepositoryProvider)->createTicket(sale));
  EXPECT_EQ(scalar(restoredFile, restored.encryptionKey,
                   "SELECT COALESCE(SUM(debit) - SUM(credit), 0) FROM student_money_transactions "
                   "WHERE student_id = 'vera' AND is_deleted = 0"),
            "-500");
  EXPECT_EQ(scalar(restoredFile, restored.encryptionKey,
                   "SELECT count(*) FROM student_bonus_transactions WHERE ticket_id = '" + ticketId + "'"),
            "0");
  EXPECT_EQ(scalar(restoredFile, restored.encryptionKey, "SELECT count(*) FROM student_bonus_transactions"), "1");
  EXPECT_EQ(scalar(restoredFile, restored.encryptionKey,
                   "SELECT student_id FROM ticket_students WHERE ticket_id = '" + ticketId + "'"),
            "vera");

  // The old rows are still there, untouched, beside the sale's.
  EXPECT_EQ(scalar(restoredFile, restored.encryptionKey,
                   "SELECT student_id || ' ' || credit FROM student_money_transactions WHERE id = 'm-ghost'"),
            "ghost 777");
  fixture.go("/");
  settle();
}

}  // namespace
}  // namespace klemvora
