// Not a check but a look: the dashboard of an organization on a wide and on a
// narrow window (closed and with the drawer open), in the light and the dark
// theme; the same with a 200-character name and a toast; the organization
// list with a row's "Действия" menu open. Saved into $KV_SHOT_DIR. Run it on
// purpose:
//   KV_SHOT_DIR=/tmp/shots scripts/with-test-session.sh build/tests/ui_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*Sidebar*Screenshot*'

#include <gtest/gtest.h>

#include <chrono>

#include "app_fixture.h"
#include "ui_support.h"
#include "core/theme/app_theme.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/presentation/screens/organization_settings_screen.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;

// One application for every picture: the window is resized between them,
// as a user would.
TEST(SidebarScreenshot, DISABLED_Dashboard) {
  std::string dir;
  ASSERT_NO_FATAL_FAILURE(testing::shotDir(dir));
  testing::AppFixture fixture(1280, 800);
  const std::string id =
      fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия танца «Грация»");
  fixture.go("/organization/" + id);
  auto* layout = dynamic_cast<AppSidebarLayout*>(testing::findWidget(
      fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<AppSidebarLayout*>(&w) != nullptr; }));
  ASSERT_NE(layout, nullptr);
  for (const int width : {1280, 800}) {
    fixture.window().resize(width, 800);
    const auto expected = width > 839 ? AppSidebarLayout::Mode::wide : AppSidebarLayout::Mode::narrow;
    ASSERT_TRUE(testing::runUntil([&] { return layout->mode() == expected; }));
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      AppTheme::apply(brightness);
      testing::runUntil([] { return false; }, 300ms);
      testing::settle();
      const std::string name = dir + "/dashboard-" + std::to_string(width) + "-" +
                               (brightness == Brightness::dark ? "dark" : "light");
      testing::savePicture(fixture.window(), name + ".png");
      if (expected == AppSidebarLayout::Mode::narrow) {
        layout->openDrawer();
        testing::runUntil([] { return false; }, 400ms);
        testing::settle();
        testing::savePicture(fixture.window(), name + "-drawer.png");
        layout->closeDrawer();
      }
    }
  }
  // The organization settings page with the rename sheet open.
  fixture.window().resize(1280, 800);
  ASSERT_TRUE(testing::runUntil([&] { return layout->mode() == AppSidebarLayout::Mode::wide; }));
  AppTheme::apply(Brightness::light);
  fixture.go("/organization/" + id + "/organization-settings");
  auto* settings = testing::findMapped<OrganizationSettingsScreen>(fixture);
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(testing::runUntil([&] { return settings->editButton() != nullptr; }));
  settings->openRenameForm();
  testing::runUntil([] { return false; }, 300ms);
  testing::settle();
  testing::savePicture(fixture.window(), dir + "/organization-settings-rename.png");
}

// A 200-character organization name at 1280 and 800 (the drawer open), with
// a toast on show, and the organization list with a row's menu open.
TEST(SidebarScreenshot, DISABLED_LongNameToastAndMenu) {
  std::string dir;
  ASSERT_NO_FATAL_FAILURE(testing::shotDir(dir));
  testing::AppFixture fixture(1280, 800);
  Glib::ustring name;
  while (name.size() < 200) name += "Студия танца и рисования «Грация» ";
  name = name.substr(0, 200);
  auto repository = fixture.container().read(systemOrganizationsRepositoryProvider);
  const std::string id = repository->create(name.raw());
  (void)repository->create("Школа рисования");
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    AppTheme::apply(brightness);
    const std::string theme = brightness == Brightness::dark ? "dark" : "light";
    fixture.go("/organization/" + id);
    auto* layout = dynamic_cast<AppSidebarLayout*>(testing::findWidget(
        fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<AppSidebarLayout*>(&w) != nullptr; }));
    ASSERT_NE(layout, nullptr);
    for (const int width : {1280, 800}) {
      fixture.window().resize(width, 800);
      const auto expected = width > 839 ? AppSidebarLayout::Mode::wide : AppSidebarLayout::Mode::narrow;
      ASSERT_TRUE(testing::runUntil([&] { return layout->mode() == expected; }));
      if (expected == AppSidebarLayout::Mode::narrow) layout->openDrawer();
      fixture.app().showToast("Организация удалена", ToastStyle::success);
      testing::runUntil([] { return false; }, 400ms);
      testing::settle();
      testing::savePicture(fixture.window(), dir + "/long-name-" + std::to_string(width) + "-" + theme + ".png");
      layout->closeDrawer();
    }
    fixture.window().resize(1280, 800);
    fixture.go("/");
    auto* button = dynamic_cast<Gtk::MenuButton*>(testing::findWidget(fixture.app(), [](Gtk::Widget& w) {
      return dynamic_cast<Gtk::MenuButton*>(&w) != nullptr && w.get_mapped();
    }));
    ASSERT_NE(button, nullptr);
    button->set_active(true);
    testing::runUntil([] { return false; }, 400ms);
    testing::settle();
    testing::savePicture(fixture.window(), dir + "/actions-menu-" + theme + ".png");
    button->set_active(false);
    testing::settle();
  }
  AppTheme::apply(Brightness::light);
}

}  // namespace
}  // namespace klemvora
