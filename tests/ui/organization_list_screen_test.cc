// The organization list as a user meets it: creating organizations through
// the add dialog, opening one, deleting another through its menu, the name
// checks of the form, and what each action leaves on disk.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "organization_list_support.h"
#include "core/di/org_crypto_service_provider.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/theme/app_theme.h"
#include "database/system_tables.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/presentation/controllers/organizations_list_controller.h"
#include "features/organizations/presentation/screens/organization_list_screen.h"
#include "features/organizations/presentation/widgets/add_organization_dialog.h"
#include "features/organizations/presentation/widgets/delete_organization_dialog.h"
#include "platform/paths.h"
#include "ui_support.h"

namespace klemvora {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::findMapped;
using testing::findWidget;
using testing::settle;
using testing::actionsButton;
using testing::chooseFromMenu;
using testing::findButton;
using testing::menuItems;
using testing::organizationFiles;
using testing::rowOf;
using testing::rowTitles;

// Opens the add dialog as a user does: the "+" and then "Добавить организацию".
AddOrganizationDialog& openAddDialog(AppFixture& fixture) {
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  EXPECT_NE(screen, nullptr);
  Gtk::Button* fab = findButton(fixture.app(), "Меню добавления");
  EXPECT_NE(fab, nullptr);
  fab->clicked();
  settle();
  EXPECT_TRUE(screen->addMenuOpen());
  Gtk::Button* add = findButton(fixture.app(), "Добавить организацию");
  EXPECT_NE(add, nullptr);
  add->clicked();
  settle();
  EXPECT_FALSE(screen->addMenuOpen()) << "the menu closes before its action starts";
  AddOrganizationDialog* dialog = screen->addDialog();
  EXPECT_NE(dialog, nullptr);
  // The focus widget of its window; the window itself may not be active when
  // other tests share the X server.
  EXPECT_TRUE(dialog->nameField().is_focus());
  return *dialog;
}

// Types into the field at the caret, one character at a time, as a keyboard does.
void type(Gtk::Entry& entry, const Glib::ustring& text) {
  for (gunichar c : text) {
    int position = entry.get_position();
    entry.insert_text(Glib::ustring(1, c), -1, position);
    entry.set_position(position);
  }
  settle();
}

std::vector<SystemOrganization> systemRows(AppFixture& fixture) {
  return fixture.systemDatabase().systemOrganizations().select();
}

// The whole round: an empty list shows its banner; two organizations are
// created through the dialog and appear in the order of creation; one is
// opened and left again; the other is deleted through its menu, which
// removes its row and its file but nothing of the first.
TEST(OrganizationListScreen, CreateOpenComeBackAndDelete) {
  AppFixture fixture;
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return screen->areaState() == "empty"; }));
  auto* banner = dynamic_cast<InlineBanner*>(findWidget(*screen, [](Gtk::Widget& w) {
    return dynamic_cast<InlineBanner*>(&w) != nullptr && w.get_mapped();
  }));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->message(),
            "Организации не найдены.\nДля добавления нажмите на кнопку с плюсом внизу экрана.");
  EXPECT_EQ(banner->color(), InlineBannerColor::secondary);
  EXPECT_NE(findButton(*screen, "Настройки"), nullptr);
  EXPECT_TRUE(rowTitles(*screen).empty());

  for (const char* name : {"Студия танца", "Школа рисования"}) {
    AddOrganizationDialog& dialog = openAddDialog(fixture);
    type(dialog.nameField(), name);
    Gtk::Button* add = findButton(fixture.app(), "Добавить");
    ASSERT_NE(add, nullptr);
    add->clicked();
    settle();
    EXPECT_EQ(screen->addDialog(), nullptr) << "the dialog closes after creating";
  }
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 2; }));
  EXPECT_EQ(screen->areaState(), "list");
  EXPECT_EQ(rowTitles(*screen), (std::vector<std::string>{"Студия танца", "Школа рисования"}));
  EXPECT_TRUE(fixture.app().toastMessages().empty()) << "creating shows no toast";

  const auto rows = systemRows(fixture);
  ASSERT_EQ(rows.size(), 2u);
  const std::string dance = rows[0].id;
  const std::string drawing = rows[1].id;
  const fs::path folder = fixture.container().read(systemOrganizationsRepositoryProvider)->folder();
  EXPECT_EQ(organizationFiles(folder),
            (std::set<std::string>{"org_" + dance + ".sqlite", "org_" + drawing + ".sqlite"}));

  // Open the first by tapping its row, then come back.
  rowOf(*screen, "Студия танца")->activateTile();
  settle();
  EXPECT_EQ(fixture.router().location().uri(), "/organization/" + dance);
  EXPECT_EQ(findMapped<OrganizationListScreen>(fixture), nullptr) << "the organization replaces the list";
  fixture.go("/");
  screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 2; }));

  // "Открыть" in the menu does the same as a tap.
  chooseFromMenu(*rowOf(*screen, "Школа рисования"), "Открыть");
  EXPECT_EQ(fixture.router().location().uri(), "/organization/" + drawing);
  fixture.go("/");
  screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 2; }));

  // Delete the second: its menu, then the confirmation.
  chooseFromMenu(*rowOf(*screen, "Школа рисования"), "Удалить");
  DeleteOrganizationDialog* confirm = screen->deleteDialog();
  ASSERT_NE(confirm, nullptr);
  EXPECT_NE(testing::findLabel(fixture.app(), "Удалить организацию?"), nullptr);
  EXPECT_NE(testing::findLabel(fixture.app(), "База данных организации «Школа рисования» будет полностью "
                                              "удалена с этого устройства."),
            nullptr);
  testing::require(findButton(*confirm, "Удалить"), "the button «Удалить»").clicked();
  settle();
  EXPECT_EQ(screen->deleteDialog(), nullptr);
  EXPECT_EQ(fixture.app().toastMessages(), (std::vector<Glib::ustring>{"Организация удалена"}));
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 1; }));
  EXPECT_EQ(rowTitles(*screen), (std::vector<std::string>{"Студия танца"}));
  ASSERT_EQ(systemRows(fixture).size(), 1u);
  EXPECT_EQ(systemRows(fixture)[0].id, dance);
  EXPECT_EQ(organizationFiles(folder), (std::set<std::string>{"org_" + dance + ".sqlite"}));

  // The settings button pushes "/settings" over the list; back returns to it.
  testing::require(findButton(*screen, "Настройки"), "the button «Настройки»").clicked();
  settle();
  EXPECT_EQ(fixture.router().location().uri(), "/settings");
  EXPECT_TRUE(fixture.router().pop());
  settle();
  EXPECT_EQ(findMapped<OrganizationListScreen>(fixture), screen) << "the list stayed beneath the settings";
}

// "Отмена" and a click outside: the delete confirmation goes and nothing is
// deleted; the add dialog starts with an empty field every time.
TEST(OrganizationListScreen, CancellingChangesNothing) {
  AppFixture fixture;
  const std::string id = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 1; }));

  chooseFromMenu(*rowOf(*screen, "Студия"), "Удалить");
  ASSERT_NE(screen->deleteDialog(), nullptr);
  testing::require(findButton(*screen->deleteDialog(), "Отмена"), "the button «Отмена»").clicked();
  settle();
  EXPECT_EQ(screen->deleteDialog(), nullptr);
  EXPECT_EQ(fixture.app().dialogCount(), 0u);
  EXPECT_EQ(systemRows(fixture).size(), 1u);

  AddOrganizationDialog& first = openAddDialog(fixture);
  type(first.nameField(), "Черновик");
  first.cancelButton().clicked();
  settle();
  EXPECT_EQ(screen->addDialog(), nullptr);
  AddOrganizationDialog& second = openAddDialog(fixture);
  EXPECT_EQ(second.nameField().get_text(), "");
  second.cancelButton().clicked();
  settle();
  EXPECT_EQ(systemRows(fixture).size(), 1u);
  EXPECT_TRUE(fs::exists(fixture.container().read(systemOrganizationsRepositoryProvider)->databaseFileOf(id)));
}

// The name field's checks, as the user sees them under the field; a refused
// name creates nothing.
TEST(OrganizationListScreen, AddDialogRefusesBadNames) {
  AppFixture fixture;
  (void)fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия Ёлка");
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 1; }));

  struct Case {
    const char* what;
    std::string typed;
    std::string message;
  };
  const std::string longName(201, 'x');
  const std::vector<Case> cases = {
      {"blank", "", "Обязательно для заполнения"},
      {"taken, other letter case", "СТУДИЯ ёЛКА", "Это название занято"},
      {"taken, trailing space", "студия ёлка ", "Это название занято"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddOrganizationDialog& dialog = openAddDialog(fixture);
    type(dialog.nameField(), c.typed);
    dialog.addButton().clicked();
    settle();
    EXPECT_EQ(dialog.errorText(), c.message);
    EXPECT_EQ(screen->addDialog(), &dialog) << "the dialog stays open";
    dialog.cancelButton().clicked();
    settle();
  }
  EXPECT_EQ(systemRows(fixture).size(), 1u);

  // The field takes 200 characters and no more; 200 is accepted.
  AddOrganizationDialog& dialog = openAddDialog(fixture);
  type(dialog.nameField(), Glib::ustring(longName));
  EXPECT_EQ(dialog.nameField().get_text().size(), 200u);
  EXPECT_EQ(dialog.errorText(), "");
  EXPECT_EQ(dialog.validate(), std::nullopt);
  dialog.addButton().clicked();
  settle();
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 2; }));
  EXPECT_EQ(systemRows(fixture)[1].name, std::string(200, 'x'));
}

// The taken-name check answers from the list on screen, never from the
// registry's file on each keystroke: a name only the list shows is refused,
// a name only the file holds is let through.
TEST(OrganizationListScreen, AddDialogChecksTheListOnScreen) {
  const std::vector<OrganizationEntity> shown = {{"shown", "Балет", "key"}};
  AppFixture fixture(1280, 720, {overrideWith(allOrganizationsProvider, [shown](Ref&) {
                       return Stream<std::vector<OrganizationEntity>>::single(shown);
                     })});
  (void)fixture.container().read(systemOrganizationsRepositoryProvider)->create("Школа");
  AddOrganizationDialog& dialog = openAddDialog(fixture);
  type(dialog.nameField(), "БАЛЕТ ");
  EXPECT_EQ(dialog.errorText(), "Это название занято");
  dialog.nameField().set_text("школа");
  settle();
  EXPECT_EQ(dialog.errorText(), "");
}

// The add dialog keeps its size and place when a message appears under its
// field (it moved 9 up as the line opened below).
TEST(OrganizationListScreen, AddDialogStaysPutWhenAMessageAppears) {
  AppFixture fixture;
  (void)fixture.container().read(systemOrganizationsRepositoryProvider)->create("Балет");
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 1; }));
  AddOrganizationDialog& dialog = openAddDialog(fixture);
  type(dialog.nameField(), "Студия");
  const auto place = [&dialog, &fixture] {
    int x = 0;
    int y = 0;
    EXPECT_TRUE(dialog.translate_coordinates(fixture.window(), 0, 0, x, y));
    return std::vector<int>{x, y, dialog.get_allocated_width(), dialog.get_allocated_height()};
  };
  const std::vector<int> before = place();
  for (const char* typed : {"", "балет"}) {
    SCOPED_TRACE(typed);
    dialog.nameField().set_text(typed);
    settle();
    dialog.addButton().clicked();
    settle();
    EXPECT_FALSE(dialog.errorText().empty());
    EXPECT_EQ(place(), before);
  }
}

// The "Действия" menu is drawn in the theme's colours with rounded corners;
// its highlighted row takes the text colour over the menu's surface, not
// GTK's selection blue; "Удалить" is in the error colour; a choice closes it.
struct Theme {
  const char* name;
  Brightness brightness;
};
void PrintTo(const Theme& theme, std::ostream* os) { *os << theme.name; }

class ActionsMenu : public ::testing::TestWithParam<Theme> {};

// Each channel of `css` ("#rrggbb") within 1 of `expected`.
void expectColourNear(const std::string& css, Rgb expected) {
  ASSERT_EQ(css.size(), 7u) << css;
  const auto value = static_cast<std::uint32_t>(std::stoul(css.substr(1), nullptr, 16));
  EXPECT_NEAR(static_cast<int>(value >> 16), expected.r, 1) << css << " vs " << expected.css();
  EXPECT_NEAR(static_cast<int>((value >> 8) & 0xff), expected.g, 1) << css << " vs " << expected.css();
  EXPECT_NEAR(static_cast<int>(value & 0xff), expected.b, 1) << css << " vs " << expected.css();
}

TEST_P(ActionsMenu, FollowsTheThemeAndClosesOnAChoice) {
  AppFixture fixture;
  AppTheme::apply(GetParam().brightness, fixture.window().get_screen());
  const ColorScheme scheme = AppTheme::scheme(GetParam().brightness);
  (void)fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 1; }));
  Gtk::MenuButton* button = actionsButton(*rowOf(*screen, "Студия"));
  ASSERT_NE(button, nullptr);
  button->set_active(true);
  Gtk::Popover* menu = button->get_popover();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return menu->get_mapped(); }));
  settle();

  EXPECT_EQ(testing::cssColor(*menu, "background-color"), scheme.surfaceContainer.css());
  EXPECT_GE(testing::cssInt(*menu, "border-radius"), 8) << "rounded corners";
  const std::vector<Gtk::Button*> items = menuItems(*button);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_GE(items[0]->get_allocated_height(), 48);
  EXPECT_EQ(testing::cssColor(*items[0], "color"), scheme.onSurface.css());
  EXPECT_EQ(testing::cssColor(*items[1], "color"), scheme.error.css());
  items[0]->set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
  const auto over = [](Rgb base, Rgb layer, double amount) {
    const auto channel = [amount](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(a + (b - a) * amount + 0.5);
    };
    return Rgb{channel(base.r, layer.r), channel(base.g, layer.g), channel(base.b, layer.b)};
  };
  expectColourNear(testing::cssColor(*items[0], "background-color"),
                   over(scheme.surfaceContainer, scheme.onSurface, 0.08));
  items[0]->unset_state_flags(Gtk::STATE_FLAG_PRELIGHT);

  items[1]->clicked();
  EXPECT_TRUE(testing::runUntil([&] { return !button->get_active(); })) << "a choice closes the menu";
  settle();
  EXPECT_NE(screen->deleteDialog(), nullptr);
  AppTheme::apply(Brightness::light, fixture.window().get_screen());
}

INSTANTIATE_TEST_SUITE_P(Themes, ActionsMenu,
                         ::testing::Values(Theme{"Light", Brightness::light}, Theme{"Dark", Brightness::dark}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the name filter does to typing: a leading space vanishes, and a
// second space right after a space takes both away.
TEST(OrganizationListScreen, NameFieldFiltersSpacesAsTyped) {
  AppFixture fixture;
  AddOrganizationDialog& dialog = openAddDialog(fixture);
  Gtk::Entry& entry = dialog.nameField();
  type(entry, " ");
  EXPECT_EQ(entry.get_text(), "");
  type(entry, "Арт студия");
  EXPECT_EQ(entry.get_text(), "Арт студия");
  type(entry, " ");
  EXPECT_EQ(entry.get_text(), "Арт студия ");
  type(entry, " ");
  EXPECT_EQ(entry.get_text(), "Арт студия");
  type(entry, "\t\t2");
  EXPECT_EQ(entry.get_text(), "Арт студия2");
  // Checked as the user types: clearing the field shows the message at once.
  entry.set_text("");
  settle();
  EXPECT_EQ(dialog.errorText(), "Обязательно для заполнения");
  entry.set_text("Арт");
  settle();
  EXPECT_EQ(dialog.errorText(), "");
}

// A double click on "Добавить" makes one organization, not two.
TEST(OrganizationListScreen, DoubleClickCreatesOnce) {
  AppFixture fixture;
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  AddOrganizationDialog& dialog = openAddDialog(fixture);
  type(dialog.nameField(), "Студия");
  dialog.addButton().clicked();
  dialog.addButton().clicked();
  settle();
  EXPECT_EQ(systemRows(fixture).size(), 1u);
  EXPECT_EQ(screen->addDialog(), nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 1; }));
}

// A registry that cannot write its files: creating fails, the user is told,
// and the dialog stays open with the name as typed; nothing is left behind.
TEST(OrganizationListScreen, FailedCreationShowsAnErrorToast) {
  AppFixture fixture;
  auto real = fixture.container().read(systemOrganizationsRepositoryProvider);
  // A child scope whose registry keeps its files in a folder that cannot
  // exist: its parent is a plain file.
  const fs::path blocker = fs::path(real->folder()) / "not-a-folder";
  g_file_set_contents(blocker.c_str(), "x", 1, nullptr);
  const fs::path nowhere = blocker / "organizations";
  ProviderContainer scope(
      fixture.container(),
      {overrideValue(systemOrganizationsRepositoryProvider,
                      std::make_shared<SystemOrganizationsRepository>(
                          fixture.container().read(systemDatabaseProvider),
                          fixture.container().read(orgCryptoServiceProvider), [] { return std::string("f00d"); },
                          nowhere, std::make_shared<OpenTenantDatabases>()))});
  auto own = std::make_unique<OrganizationListScreen>(scope, fixture.router());
  OrganizationListScreen& screen = *own;
  settle();
  screen.setAddMenuOpen(true);
  testing::require(findButton(screen, "Добавить организацию", false), "the button «Добавить организацию»").clicked();
  settle();
  AddOrganizationDialog* dialog = screen.addDialog();
  ASSERT_NE(dialog, nullptr);
  type(dialog->nameField(), "Студия");
  dialog->addButton().clicked();
  settle();
  EXPECT_EQ(fixture.app().toastMessages(), (std::vector<Glib::ustring>{"Не удалось создать организацию"}));
  EXPECT_EQ(screen.addDialog(), dialog) << "the dialog stays open";
  EXPECT_EQ(dialog->nameField().get_text(), "Студия");
  EXPECT_TRUE(systemRows(fixture).empty());
  EXPECT_FALSE(fs::exists(nowhere));
  // Trying again is possible (and fails again, again with a message).
  dialog->addButton().clicked();
  settle();
  EXPECT_EQ(fixture.app().toastMessages().size(), 2u);
  own.reset();
  EXPECT_EQ(fixture.app().dialogCount(), 0u) << "a screen that goes takes its dialog along";
  settle();
}

// A deletion that fails keeps the dialog open and says so.
TEST(OrganizationListScreen, FailedDeletionShowsAnErrorToast) {
  AppFixture fixture;
  auto repository = fixture.container().read(systemOrganizationsRepositoryProvider);
  const std::string id = repository->create("Студия");
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 1; }));
  // A folder where the file should be cannot be removed as a file.
  const fs::path file = repository->databaseFileOf(id);
  const fs::path wal = file.string() + "-wal";
  fs::create_directories(wal / "blocker");
  chooseFromMenu(*rowOf(*screen, "Студия"), "Удалить");
  ASSERT_NE(screen->deleteDialog(), nullptr);
  screen->deleteDialog()->deleteButton().clicked();
  settle();
  EXPECT_EQ(fixture.app().toastMessages(), (std::vector<Glib::ustring>{"Не удалось удалить организацию"}));
  EXPECT_NE(screen->deleteDialog(), nullptr) << "the dialog stays open";
  fs::remove_all(wal);
}

// ------------------------------------------------------------------ pictures

void shoot(Brightness brightness, const std::string& dir, const std::string& suffix) {
  using namespace std::chrono_literals;
  AppFixture fixture(1100, 720);
  AppTheme::apply(brightness, fixture.window().get_screen());
  auto repository = fixture.container().read(systemOrganizationsRepositoryProvider);
  (void)repository->create("Студия танца «Грация»");
  (void)repository->create("Школа рисования");
  OrganizationListScreen* screen = findMapped<OrganizationListScreen>(fixture);
  ASSERT_TRUE(testing::runUntil([&] { return rowTitles(*screen).size() == 2; }));
  testing::runUntil([] { return false; }, 300ms);
  testing::savePicture(fixture.window(), dir + "/organization-list-" + suffix + ".png");

  screen->setAddMenuOpen(true);
  testing::runUntil([] { return false; }, 300ms);
  testing::savePicture(fixture.window(), dir + "/organization-list-menu-" + suffix + ".png");
  screen->setAddMenuOpen(false);

  AddOrganizationDialog& dialog = openAddDialog(fixture);
  type(dialog.nameField(), "студия танца «грация»");
  testing::runUntil([] { return false; }, 300ms);
  testing::savePicture(fixture.window(), dir + "/organization-add-dialog-" + suffix + ".png");
}

TEST(OrganizationListScreen, DISABLED_Screenshot) {
  std::string dir;
  ASSERT_NO_FATAL_FAILURE(testing::shotDir(dir));
  shoot(Brightness::light, dir, "light");
  shoot(Brightness::dark, dir, "dark");
  AppTheme::apply(Brightness::light);
}

}  // namespace
}  // namespace klemvora
