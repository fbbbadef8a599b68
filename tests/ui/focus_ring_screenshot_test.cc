// Not a check but a look: the keyboard's focus ring on an organization tile,
// on a dialog's button and on an entry of the open drawer, in the light and
// the dark theme, saved into $KV_SHOT_DIR. Run it on purpose:
//   KV_SHOT_DIR=/tmp/shots scripts/with-test-session.sh build-test/tests/ui_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*FocusRing*'

#include <gtest/gtest.h>

#include <chrono>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/theme/app_theme.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/presentation/screens/organization_list_screen.h"
#include "features/organizations/presentation/widgets/add_organization_dialog.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;

void look(testing::AppFixture& fixture, const std::string& file) {
  testing::runUntil([] { return false; }, 400ms);
  testing::settle();
  testing::savePicture(fixture.window(), file);
}

TEST(FocusRingScreenshot, DISABLED_TileDialogButtonAndDrawerEntry) {
  std::string dir;
  ASSERT_NO_FATAL_FAILURE(testing::shotDir(dir));
  testing::AppFixture fixture(1280, 800);
  auto repository = fixture.container().read(systemOrganizationsRepositoryProvider);
  const std::string id = repository->create("Студия танца");
  repository->create("Школа рисования");
  testing::settle();
  // As after a key press: GTK draws focus rings only for keyboard users.
  fixture.window().set_focus_visible(true);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const std::string suffix = brightness == Brightness::dark ? "-dark.png" : "-light.png";
    AppTheme::apply(brightness);
    fixture.window().resize(1280, 800);
    fixture.go("/");
    auto* screen = testing::findMapped<OrganizationListScreen>(fixture);
    ASSERT_NE(screen, nullptr);
    AppExpressiveListTile* tile = nullptr;
    ASSERT_TRUE(testing::runUntil([&] { return (tile = testing::findMapped<AppExpressiveListTile>(fixture)) != nullptr; }));
    tile->grab_focus();
    look(fixture, dir + "/focus-tile" + suffix);

    screen->setAddMenuOpen(true);
    testing::settle();
    auto* add = dynamic_cast<Gtk::Button*>(testing::findWidget(fixture.app(), [](Gtk::Widget& w) {
      return dynamic_cast<Gtk::Button*>(&w) != nullptr && accessibleName(w) == "Добавить организацию";
    }));
    ASSERT_NE(add, nullptr);
    add->clicked();
    testing::settle();
    ASSERT_NE(screen->addDialog(), nullptr);
    screen->addDialog()->addButton().grab_focus();
    look(fixture, dir + "/focus-dialog-button" + suffix);
    screen->addDialog()->cancelButton().clicked();
    testing::settle();

    fixture.window().resize(800, 800);
    fixture.go("/organization/" + id);
    auto* layout = testing::findMapped<AppSidebarLayout>(fixture);
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(testing::runUntil([&] { return layout->mode() == AppSidebarLayout::Mode::narrow; }));
    layout->openDrawer();
    layout->entryButton(1).grab_focus();
    look(fixture, dir + "/focus-drawer-entry" + suffix);
    layout->closeDrawer();
  }
}

}  // namespace
}  // namespace klemvora
