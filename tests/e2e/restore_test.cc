// Restore: the organization of the deletion scenario, after Светлана's
// deletion (a student, a ledger row and a visit marked deleted), backed up
// through the organization's settings with a password and without one, each
// file chosen in the desktop's save dialog, then restored from the
// organization list through the desktop's open dialog. Both copies hold every
// table row for row, the deleted-marked rows too (only the name of the
// organization differs), and show the same balances and ledger pages.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "e2e/studio_rows.h"

namespace klemvora {
namespace {

namespace fs = std::filesystem;
using testing::AtspiDriver;
using testing::E2eApp;
using testing::kOrganization;
using testing::kT;
using testing::Node;
using testing::Rows;

constexpr const char* kPlainCopy = "Копия";
constexpr const char* kProtectedCopy = "Копия с паролем";
constexpr const char* kPassword = "Пароль-2025";

// Gives the keyboard to the top window titled `title` (there is no window
// manager on the test's X server to give it to a new dialog); true once done.
bool focusWindow(Display* display, const std::string& title) {
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count) == 0) return false;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long length = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    if (XGetWindowProperty(display, children[i], netWmName, 0, 1024, False, utf8, &type, &format, &length, &remaining,
                           &data) == Success &&
        data != nullptr) {
      if (std::string(reinterpret_cast<const char*>(data), length) == title) found = children[i];
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  if (found == 0) return false;
  XRaiseWindow(display, found);
  XSetInputFocus(display, found, RevertToParent, CurrentTime);
  XSync(display, False);
  return true;
}

class Restore : public ::testing::Test {
 protected:
  auto& d() { return app_.driver(); }

  bool dialogGone(const char* title) {
    return AtspiDriver::waitUntil([&] { return !d().shows(title, "dialog"); },
                                  std::chrono::seconds(30));
  }

  // The desktop's file dialog titled `title`: the whole path goes into its
  // focused field (the name field of a save dialog, the location field that
  // Ctrl+L opens in an open dialog), then `accept`.
  bool chooseFile(const char* title, const fs::path& file, const char* accept, bool location) {
    if (!d().waitFor([&](const Node& node) { return node.name == title; }, std::chrono::seconds(20))) {
      ADD_FAILURE() << "no file dialog " << title << ":\n" << app_.tree();
      return false;
    }
    if (!AtspiDriver::waitUntil([&] { return focusWindow(d().display(), title); })) {
      ADD_FAILURE() << "no window " << title;
      return false;
    }
    // Keys sent before the dialog has the keyboard would go to the window
    // behind it.
    if (!AtspiDriver::waitUntil([&] {
          const testing::Snapshot tree = d().lookup();
          const Node* focused = tree.focused();
          const Node* dialog = tree.find(title);
          return focused != nullptr && dialog != nullptr && tree.inside(*focused, *dialog);
        })) {
      ADD_FAILURE() << "the keyboard did not reach " << title << ":\n" << app_.tree();
      return false;
    }
    if (location) d().chord(XK_Control_L, XK_l);
    const bool typed = AtspiDriver::waitUntil([&] {
      const testing::Snapshot tree = d().lookup();
      const Node* focused = tree.focused();
      const Node* dialog = tree.find(title);
      return focused != nullptr && dialog != nullptr && focused->role == "text" && tree.inside(*focused, *dialog) &&
             d().setFocusedText(file.string());
    });
    if (!typed) {
      ADD_FAILURE() << "cannot type the path into " << title << ":\n" << app_.tree();
      return false;
    }
    // The toolkit's open dialog, in its list of recent files (where it opens
    // once the backups were saved), lets a press of `accept` pass unanswered
    // while its location field's change timer (300 ms after the last change)
    // is pending, which a loaded machine stretches. A user who saw nothing
    // happen presses again; so does the test, the path still in the field.
    bool accepted = false;
    for (int press = 0; press < 4; ++press) {
      if (d().lookup().find(title) == nullptr) break;
      accepted = d().activateInside(title, accept, "push button", std::chrono::seconds(2)) || accepted;
      if (AtspiDriver::waitUntil([&] { return d().lookup().find(title) == nullptr; }, std::chrono::seconds(3))) break;
    }
    const bool closed = d().lookup().find(title) == nullptr;
    // The keyboard back to the program's window, which lost it to the dialog.
    focusWindow(d().display(), "Клемвора");
    if (!accepted || !closed) {
      ADD_FAILURE() << title << (accepted ? " stayed open after «" : " has no «") << accept << "»:\n" << app_.tree();
      return false;
    }
    return true;
  }

  bool backUp(const fs::path& file, const std::optional<std::string>& password) {
    if (!app_.openPage("Настройки организации") || !d().activate("Создать резервную копию") ||
        !d().waitForName("Создание резервной копии", "dialog")) {
      ADD_FAILURE() << "the backup sheet did not open";
      return false;
    }
    if (password) {
      if (!d().focus("Пароль") || !d().setFocusedText(*password) || !d().focus("Подтвердите пароль") ||
          !d().setFocusedText(*password)) {
        ADD_FAILURE() << "cannot enter the password:\n" << app_.tree();
        return false;
      }
    } else if (!d().activate("Защитить паролем", "toggle button") ||
               !AtspiDriver::waitUntil([&] { return d().lookup().find("Подтвердите пароль") == nullptr; })) {
      return false;
    }
    if (!d().activateInside("Создание резервной копии", "Создать", "push button")) {
      ADD_FAILURE() << "no «Создать»:\n" << app_.tree();
      return false;
    }
    if (!chooseFile("Сохранить резервную копию", file, "Сохранить", false)) return false;
    if (!dialogGone("Создание резервной копии") || !AtspiDriver::waitUntil([&] { return fs::exists(file); })) {
      ADD_FAILURE() << "no backup in " << file << ":\n" << app_.tree();
      return false;
    }
    return true;
  }

  bool restore(const fs::path& file, const std::optional<std::string>& password, const char* name) {
    if (!d().activate("Меню добавления") || !d().activate("Восстановить из резервной копии") ||
        !chooseFile("Выберите файл резервной копии", file, "Открыть", true) ||
        !d().waitForName("Восстановление организации", "dialog", std::chrono::seconds(30))) {
      return false;
    }
    if (password && (!d().focus("Пароль") || !d().setFocusedText(*password) ||
                     !d().activateInside("Восстановление организации", "Проверить", "push button"))) {
      return false;
    }
    if (!d().waitForName("Восстановить", "push button", std::chrono::seconds(30)) || !d().focus("Название организации") ||
        !d().setFocusedText(name) ||
        !d().activateInside("Восстановление организации", "Восстановить", "push button")) {
      return false;
    }
    return dialogGone("Восстановление организации") && d().waitForName(name, "push button");
  }

  // Every table of the organization's file, row by row; the organization's
  // own name, which a restore sets, left out.
  std::map<std::string, Rows> tables(const std::string& organization) {
    std::map<std::string, Rows> out;
    for (const auto& table : app_.rows(organization, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      const std::string select = table[0] == "organization_metas"
                                     ? "SELECT id, organization_seed, created_at FROM organization_metas"
                                     : "SELECT * FROM \"" + table[0] + "\" ORDER BY 1";
      out[table[0]] = app_.rows(organization, select);
    }
    return out;
  }

  // The names of the list rows on the page now shown, top to bottom.
  std::vector<std::string> listRows() {
    std::vector<std::string> rows;
    AtspiDriver::waitUntil([&] {
      rows.clear();
      const testing::Snapshot tree = d().lookup();
      const Node* list = tree.find("Список");
      if (list == nullptr) return false;
      for (const Node& node : tree.nodes()) {
        if (node.role == "push button" && tree.inside(node, *list)) rows.push_back(node.name);
      }
      return !rows.empty();
    });
    return rows;
  }

  // What the organization shows, opened from the list and left again: both
  // ledger pages, the students, and T's balances.
  std::vector<std::string> screens(const char* organization) {
    std::vector<std::string> seen;
    EXPECT_TRUE(app_.openOrganization(organization)) << app_.tree();
    for (const char* page : {"История финансов студентов", "История бонусов студентов"}) {
      EXPECT_TRUE(app_.openPage(page)) << app_.tree();
      seen.push_back(page);
      for (const std::string& row : listRows()) seen.push_back(row);
    }
    EXPECT_TRUE(app_.openPage("Студенты")) << app_.tree();
    for (const std::string& row : listRows()) seen.push_back(row);
    EXPECT_TRUE(d().activate(kT, "push button")) << app_.tree();
    for (const char* tile : {"На личном счете", "На бонусном счете"}) {
      std::string value = "-";
      AtspiDriver::waitUntil([&] {
        const testing::Snapshot tree = d().lookup();
        const Node* item = tree.find(tile);
        if (item == nullptr) return false;
        for (const Node& node : tree.nodes()) {
          if (node.role == "label" && node.name != tile && tree.inside(node, *item)) value = node.name;
        }
        return value != "-";
      });
      seen.push_back(std::string(tile) + ": " + value);
    }
    EXPECT_TRUE(d().activate("Сменить организацию") && d().waitForName("Меню добавления")) << app_.tree();
    return seen;
  }

  E2eApp app_;
};

TEST_F(Restore, BothBackupsGiveTheOrganizationBackRowForRow) {
  ASSERT_TRUE(app_.started()) << "the application did not show up on the accessibility bus";
  ASSERT_TRUE(app_.createOrganization(kOrganization)) << app_.tree();
  const std::optional<testing::OrganizationFile> organization = app_.files().organization(kOrganization);
  ASSERT_TRUE(organization.has_value());
  // As the deletion scenario leaves it, with a ledger row and a visit marked
  // deleted besides.
  testing::writeRows(*organization,
                     testing::organizationRows(E2eApp::today()) +
                         "UPDATE students SET is_deleted = 1 WHERE id = 's';"
                         "INSERT INTO student_money_transactions (id, description, debit, credit, student_id, "
                         "created_at, updated_at, is_deleted) VALUES ('m4', 'Ошибка', 50, 0, 't', 1760000000, "
                         "1760000000, 1);"
                         "INSERT INTO attended_classes (id, class_start_at, class_name, ticket_name, class_id, "
                         "ticket_id, student_id, created_at, updated_at, is_deleted) SELECT 'v', start_at, name, "
                         "'Абонемент', id, 'k', 't', 1760000000, 1760000000, 1 FROM classes;");
  ASSERT_EQ(app_.rows(kOrganization, "SELECT count(*) FROM attended_classes WHERE is_deleted = 1"), Rows{{"1"}});
  ASSERT_TRUE(app_.openOrganization(kOrganization)) << app_.tree();

  const fs::path backups = fs::path(app_.session().dataHome()).parent_path() / "backups";
  fs::create_directories(backups);
  const fs::path plain = backups / "plain.kvbk";
  const fs::path protectedFile = backups / "protected.kvbk";
  ASSERT_TRUE(backUp(protectedFile, kPassword)) << app_.tree();
  ASSERT_TRUE(backUp(plain, std::nullopt)) << app_.tree();

  ASSERT_TRUE(d().activate("Сменить организацию") && d().waitForName("Меню добавления")) << app_.tree();
  ASSERT_TRUE(restore(plain, std::nullopt, kPlainCopy)) << app_.tree();
  ASSERT_TRUE(restore(protectedFile, kPassword, kProtectedCopy)) << app_.tree();

  const auto original = tables(kOrganization);
  ASSERT_GE(original.size(), 11u);
  EXPECT_EQ(original.at("students").size(), 3u);
  EXPECT_EQ(tables(kPlainCopy), original);
  EXPECT_EQ(tables(kProtectedCopy), original);
  EXPECT_EQ(app_.rows(kProtectedCopy, "SELECT name FROM organization_metas"), Rows{{kProtectedCopy}});

  const std::vector<std::string> shown = screens(kOrganization);
  EXPECT_GT(shown.size(), 6u);
  EXPECT_EQ(screens(kPlainCopy), shown);
  EXPECT_EQ(screens(kProtectedCopy), shown);
}

}  // namespace
}  // namespace klemvora
