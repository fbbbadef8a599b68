// The keyboard in every form sheet, and the partner program's form, driven
// the same way for each: where the focus starts, what Enter in a one-line
// field does, and where the focus goes after a save its checks refuse.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "app/routing/app_router.h"
#include "app/routing/organization_shell.h"
#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/partner_settings/presentation/screens/partner_settings_screen.h"
#include "features/ticket_templates/data/ticket_template_repository.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using testing::AppFixture;
using testing::runUntil;
using testing::settle;

struct SheetCase {
  std::string name{};
  // The page, after "/organization/<id>/"; empty for the organization list.
  std::string route{};
  // What the user presses to open the sheet, in order (buttons and rows,
  // by their names); none for a form on the page itself.
  std::vector<std::string> opening{};
  // The field the focus starts in; empty where the form is a page's.
  std::string firstField{};
  // The field emptied before Enter, which then shows the first error.
  std::string errorField{};
  bool seedTemplate = false;
};

struct World {
  World() {
    orgId = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
  }

  ProviderContainer* scope() {
    for (const Page& page : fixture.router().pages()) {
      if (page.kind != Page::Kind::shell) continue;
      if (auto* view = dynamic_cast<OrganizationShellView*>(fixture.app().routerView().viewOf(page.id))) {
        return view->scope();
      }
    }
    return nullptr;
  }
  bool databaseOpen() {
    ProviderContainer* s = scope();
    return s != nullptr && s->read(currentTenantDatabaseProvider).hasValue();
  }

  // The shown widget named `name` (a button or a list row), pressed.
  bool press(const std::string& name) {
    Gtk::Widget* found = nullptr;
    runUntil([&] {
      found = testing::findWidget(fixture.app(), [&name](Gtk::Widget& w) {
        // A row's name may go on with its details.
        return w.get_mapped() && w.is_sensitive() && accessibleName(w).raw().starts_with(name) &&
               (dynamic_cast<Gtk::Button*>(&w) != nullptr || dynamic_cast<AppExpressiveListTile*>(&w) != nullptr);
      });
      return found != nullptr;
    });
    if (found == nullptr) return false;
    if (auto* tile = dynamic_cast<AppExpressiveListTile*>(found)) {
      tile->activateTile();
    } else {
      dynamic_cast<Gtk::Button*>(found)->clicked();
    }
    settle();
    return true;
  }

  Gtk::Window& window() { return fixture.window(); }
  AppOverlayHost& host() { return *fixture.container().read(rootNavigatorKeyProvider)->overlay; }

  AppFixture fixture;
  std::string orgId;
};

// The one-line fields the user types into, shown and enabled.
std::vector<Gtk::Entry*> typedFields(Gtk::Widget& root) {
  std::vector<Gtk::Entry*> entries;
  testing::findWidget(root, [&entries](Gtk::Widget& w) {
    auto* entry = dynamic_cast<Gtk::Entry*>(&w);
    if (entry != nullptr && entry->get_editable() && dynamic_cast<Gtk::SpinButton*>(entry) == nullptr &&
        w.get_mapped() && w.is_sensitive()) {
      entries.push_back(entry);
    }
    return false;
  });
  return entries;
}

FormField* fieldOf(Gtk::Widget* widget) {
  for (Gtk::Widget* at = widget; at != nullptr; at = at->get_parent()) {
    if (auto* field = dynamic_cast<FormField*>(at)) return field;
  }
  return nullptr;
}

Glib::ustring focusName(Gtk::Window& window) {
  Gtk::Widget* focus = window.get_focus();
  return focus != nullptr ? accessibleName(*focus) : Glib::ustring("(nothing)");
}

class SheetKeys : public ::testing::TestWithParam<SheetCase> {};

// Opened, the sheet's first field has the focus. Enter in any of its
// one-line fields presses its "Сохранить": in the last one with the
// required field emptied, the checks refuse and the focus goes to the field
// whose message a screen reader then reads.
TEST_P(SheetKeys, FocusStartsInTheFirstFieldAndEnterSaves) {
  const SheetCase& c = GetParam();
  World w;
  if (c.route.empty()) {
    w.fixture.go("/");
  } else {
    w.fixture.go("/organization/" + w.orgId);
    ASSERT_TRUE(runUntil([&] { return w.databaseOpen(); }));
    if (c.seedTemplate) {
      w.scope()->read(ticketTemplateRepositoryProvider)
          ->createTicketTemplate({.name = "Восемь занятий", .price = 4000, .amount = 8, .limitFormat = 1,
                                  .limitValue = 1});
    }
    w.fixture.go("/organization/" + w.orgId + "/" + c.route);
  }
  settle();
  for (const std::string& name : c.opening) ASSERT_TRUE(w.press(name)) << name;

  Gtk::Widget* root = nullptr;
  if (c.opening.empty()) {
    ASSERT_TRUE(runUntil([&] { return testing::findMapped<PartnerSettingsScreen>(w.fixture) != nullptr; }));
    root = testing::findMapped<PartnerSettingsScreen>(w.fixture);
    ASSERT_TRUE(runUntil([&] { return !typedFields(*root).empty(); }));
  } else {
    ASSERT_TRUE(runUntil([&] { return w.host().dialogCount() > 0; }));
    settle();
    root = w.host().topDialogFrame();
    EXPECT_EQ(focusName(w.window()), c.firstField) << "the focus starts in the first field";
  }

  const std::vector<Gtk::Entry*> entries = typedFields(*root);
  ASSERT_FALSE(entries.empty());
  if (!c.opening.empty()) {
    Gtk::Widget* button = w.window().get_default_widget();
    ASSERT_NE(button, nullptr) << "the sheet has a default button";
    EXPECT_TRUE(button->is_ancestor(*root));
    for (Gtk::Entry* entry : entries) {
      EXPECT_TRUE(entry->get_activates_default()) << accessibleName(*entry) << ": Enter presses the default";
    }
  }

  Gtk::Entry* emptied = nullptr;
  for (Gtk::Entry* entry : entries) {
    if (accessibleName(*entry) == c.errorField) emptied = entry;
  }
  if (emptied != nullptr) emptied->set_text("");
  settle();
  Gtk::Entry& last = *entries.back();
  last.grab_focus();
  last.activate();
  ASSERT_TRUE(runUntil([&] {
    FormField* field = fieldOf(w.window().get_focus());
    return field != nullptr && !field->error().empty();
  })) << "the focus is on " << focusName(w.window());
  EXPECT_EQ(focusName(w.window()), c.errorField);
  EXPECT_EQ(w.host().dialogCount(), c.opening.empty() ? 0u : 1u) << "the refused sheet stays";
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetKeys,
    ::testing::Values(
        SheetCase{.name = "StudentAdd",
                  .route = "students",
                  .opening = {"Добавить студента"},
                  .firstField = "Имя *",
                  .errorField = "Имя *"},
        SheetCase{.name = "ClassesAdd",
                  .route = "classes",
                  .opening = {"Добавить занятия"},
                  .firstField = "Название",
                  .errorField = "Название"},
        SheetCase{.name = "TemplateAdd",
                  .route = "ticket-templates",
                  .opening = {"Добавить шаблон"},
                  .firstField = "Название",
                  .errorField = "Название"},
        SheetCase{.name = "TemplateEdit",
                  .route = "ticket-templates",
                  .opening = {"Восемь занятий", "Редактировать"},
                  .firstField = "Название",
                  .errorField = "Название",
                  .seedTemplate = true},
        // The student comes first, from its picker; with both amounts
        // empty the write-off's message is the first.
        SheetCase{.name = "LedgerEntry",
                  .route = "student-money-transactions",
                  .opening = {"Добавить транзакцию"},
                  .firstField = "Студент",
                  .errorField = "Списать со счета студента"},
        SheetCase{.name = "PartnerProgram",
                  .route = "partner-settings",
                  .errorField = "Процент вознаграждения"},
        SheetCase{.name = "OrganizationAdd",
                  .opening = {"Меню добавления", "Добавить организацию"},
                  .firstField = "Название",
                  .errorField = "Название"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace klemvora
