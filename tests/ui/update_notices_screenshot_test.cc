// Not a check but a look: the settings page with a newer version found, the
// organization list with its dot and the sidebar with its card, in the light
// and the dark theme, on a wide and a narrow window, saved into $KV_SHOT_DIR.
// Run it on purpose:
//   KV_SHOT_DIR=/tmp/shots scripts/with-test-session.sh build/tests/ui_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*UpdateNoticesScreenshot*'

#include <gtest/gtest.h>

#include <chrono>

#include "app_fixture.h"
#include "core/theme/app_theme.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;

class OfferingSource final : public UpdateRemoteDataSource {
 public:
  Future<std::optional<UpdateInfo>> fetchLatest() override {
    return Future<std::optional<UpdateInfo>>::ready(
        UpdateInfo{"1.4.2", 17, "https://klemvora.ru/download",
                   "Списки учеников открываются быстрее.\nИсправлена печать абонементов.\n"
                   "Новый отчёт о посещаемости за месяц.\nМелкие исправления.",
                   false});
  }
};

void look(testing::AppFixture& fixture, const std::string& file) {
  testing::runUntil([] { return false; }, 300ms);
  testing::settle();
  testing::savePicture(fixture.window(), file);
}

TEST(UpdateNoticesScreenshot, DISABLED_SettingsListAndSidebar) {
  std::string dir;
  ASSERT_NO_FATAL_FAILURE(testing::shotDir(dir));
  testing::AppFixture fixture(
      1280, 800,
      {overrideValue(updateRemoteDataSourceProvider,
                     std::shared_ptr<UpdateRemoteDataSource>(std::make_shared<OfferingSource>()))});
  const std::string id =
      fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия танца «Грация»");
  for (const int width : {1280, 800}) {
    fixture.window().resize(width, 800);
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      AppTheme::apply(brightness);
      const std::string suffix =
          std::to_string(width) + "-" + (brightness == Brightness::dark ? "dark" : "light") + ".png";
      fixture.go("/");
      look(fixture, dir + "/organization-list-" + suffix);
      fixture.router().push("/settings");
      look(fixture, dir + "/settings-" + suffix);
      fixture.go("/organization/" + id);
      auto* layout = dynamic_cast<AppSidebarLayout*>(testing::findWidget(
          fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<AppSidebarLayout*>(&w) != nullptr; }));
      ASSERT_NE(layout, nullptr);
      testing::runUntil([&] { return layout->mode() != AppSidebarLayout::Mode::none; });
      if (layout->mode() == AppSidebarLayout::Mode::narrow) layout->openDrawer();
      look(fixture, dir + "/sidebar-card-" + suffix);
      if (layout->mode() == AppSidebarLayout::Mode::narrow) layout->closeDrawer();
    }
  }
  AppTheme::apply(Brightness::light);
}

}  // namespace
}  // namespace klemvora
