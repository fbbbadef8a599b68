// The three update notices as a user meets them: the dot on the organization
// list's settings button, the card in the sidebar and the block of the
// settings screen, with their actions; and the theme choice of that screen.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_controller.h"
#include "features/app_update/data/datasources/update_local_ds.h"
#include "features/app_update/presentation/widgets/update_menu_badge.h"
#include "features/app_update/presentation/widgets/update_menu_card.h"
#include "features/app_update/presentation/widgets/update_settings_section.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/settings/data/sources/settings_local_data_source.h"
#include "features/settings/presentation/screens/settings_screen.h"

namespace klemvora {
namespace {

using Offer = std::optional<UpdateInfo>;
using testing::AppFixture;

// The makers' server as the test scripts it: each check gets the current
// answer, or waits while `hold` is set until the test lets it go.
class ScriptedUpdateSource final : public UpdateRemoteDataSource {
 public:
  Future<Offer> fetchLatest() override {
    ++calls;
    if (hold) {
      held = Promise<Offer>();
      return held.future();
    }
    if (failing) return Future<Offer>::failed(UpdateFetchError("update check: no answer"));
    return Future<Offer>::ready(offer);
  }

  Offer offer;
  bool failing = false;
  bool hold = false;
  Promise<Offer> held;
  int calls = 0;
};

UpdateInfo update(bool mandatory = false, std::string changelog = "Быстрее открываются списки") {
  return UpdateInfo{"1.4.2", 17, "https://klemvora.ru/download", std::move(changelog), mandatory};
}

void click(Gtk::Button& button) {
  button.clicked();
  testing::settle();
}

class UpdateNotices : public ::testing::Test {
 protected:
  void start(int width = 1280) {
    fixture_.reset();
    fixture_ = std::make_unique<AppFixture>(
        width, 720,
        std::vector<Override>{overrideValue(updateRemoteDataSourceProvider,
                                            std::shared_ptr<UpdateRemoteDataSource>(source_))});
    // The organization list's dot started the automatic check.
    EXPECT_TRUE(testing::runUntil([&] { return !appUpdate().isLoading(); }));
    testing::settle();
  }

  AsyncValue<Offer> appUpdate() { return fixture_->container().read(appUpdateProvider); }
  Preferences& preferences() { return *fixture_->container().read(sharedPreferencesProvider); }

  UpdateMenuBadge& badge() {
    auto* badge = testing::findMapped<UpdateMenuBadge>(*fixture_);
    EXPECT_NE(badge, nullptr);
    return *badge;
  }
  UpdateMenuCard& openOrganizationCard() {
    const std::string id = fixture_->container().read(systemOrganizationsRepositoryProvider)->create("Студия");
    fixture_->go("/organization/" + id);
    auto* card = dynamic_cast<UpdateMenuCard*>(testing::findWidget(
        fixture_->app(), [](Gtk::Widget& w) { return dynamic_cast<UpdateMenuCard*>(&w) != nullptr; }));
    EXPECT_NE(card, nullptr);
    return *card;
  }
  SettingsScreen& openSettings() {
    fixture_->router().push("/settings");
    testing::settle();
    auto* screen = testing::findMapped<SettingsScreen>(*fixture_);
    EXPECT_NE(screen, nullptr);
    return *screen;
  }

  std::shared_ptr<ScriptedUpdateSource> source_ = std::make_shared<ScriptedUpdateSource>();
  std::unique_ptr<AppFixture> fixture_;
};

// With nothing newer there is no dot, no card, and the settings block holds
// only the switch row and the check row.
TEST_F(UpdateNotices, NothingNewShowsNoNotice) {
  start();
  EXPECT_EQ(source_->calls, 1);
  EXPECT_FALSE(badge().badgeShown());
  EXPECT_FALSE(badge().dot().get_mapped());
  UpdateMenuCard& card = openOrganizationCard();
  EXPECT_FALSE(card.get_visible());
  EXPECT_LE(card.get_parent()->get_allocated_height(), 1) << "a hidden card takes no space";
  SettingsScreen& settings = openSettings();
  UpdateSettingsSection& section = settings.updateSection();
  EXPECT_FALSE(section.updateBlock().get_mapped());
  EXPECT_TRUE(section.switchRow().get_mapped());
  EXPECT_TRUE(section.checkButton().get_mapped());
  EXPECT_FALSE(section.statusLabel().get_mapped());
  EXPECT_EQ(source_->calls, 1) << "the notices share one check";
}

// The card offers remind and skip for an optional update; each makes the
// card and the dot go at once and is stored for the next start.
TEST_F(UpdateNotices, CardRemindAndSkipHideEveryNoticeAndAreStored) {
  source_->offer = update();
  start();
  EXPECT_TRUE(badge().badgeShown());
  EXPECT_TRUE(badge().dot().get_mapped());

  UpdateMenuCard& card = openOrganizationCard();
  ASSERT_TRUE(card.get_mapped());
  EXPECT_EQ(card.titleLabel().get_text(), "Доступна новая версия 1.4.2 (17)");
  EXPECT_EQ(card.changelogLabel().get_text(), "Быстрее открываются списки");
  EXPECT_TRUE(card.downloadButton().get_mapped());
  ASSERT_TRUE(card.remindButton().get_mapped());
  ASSERT_TRUE(card.skipButton().get_mapped());

  click(card.downloadButton());
  ASSERT_FALSE(fixture_->channels().calls.empty());
  EXPECT_EQ(fixture_->channels().calls.front().method, "canLaunch");
  EXPECT_TRUE(card.get_mapped()) << "downloading keeps the notice";

  click(card.remindButton());
  EXPECT_FALSE(card.get_visible());
  EXPECT_TRUE(preferences().getInt(UpdateLocalDataSource::kRemindUntilKey).has_value());
  fixture_->go("/");
  EXPECT_FALSE(badge().badgeShown());

  // Another installation skips it instead.
  start();
  UpdateMenuCard& again = openOrganizationCard();
  ASSERT_TRUE(again.get_mapped());
  click(again.skipButton());
  EXPECT_FALSE(again.get_visible());
  EXPECT_EQ(preferences().getString(UpdateLocalDataSource::kSkippedVersionTagKey), "1.4.2+17");
}

// A mandatory update can only be downloaded; the settings block looks the
// same either way. The card cuts a long changelog to three lines, the
// settings block shows it whole.
TEST_F(UpdateNotices, MandatoryCardOffersOnlyDownloadAndLongChangelogIsCutOnlyInTheCard) {
  std::string changelog;
  for (int line = 1; line <= 10; ++line) changelog += "Строка " + std::to_string(line) + (line < 10 ? "\n" : "");
  source_->offer = update(true, changelog);
  start();
  UpdateMenuCard& card = openOrganizationCard();
  ASSERT_TRUE(card.get_mapped());
  EXPECT_TRUE(card.downloadButton().get_mapped());
  EXPECT_FALSE(card.remindButton().get_mapped());
  EXPECT_FALSE(card.skipButton().get_mapped());
  EXPECT_EQ(card.changelogLabel().get_layout()->get_line_count(), 3);
  EXPECT_TRUE(g_str_has_suffix(card.changelogLabel().get_text().c_str(), "…"));

  UpdateSettingsSection& section = openSettings().updateSection();
  ASSERT_TRUE(section.updateBlock().get_mapped());
  EXPECT_EQ(section.updateTitle().get_text(), "Доступна новая версия 1.4.2 (17)");
  EXPECT_EQ(section.changelogLabel().get_layout()->get_line_count(), 10);
  EXPECT_FALSE(section.changelogLabel().get_layout()->is_ellipsized());
  click(section.downloadButton());
  ASSERT_FALSE(fixture_->channels().calls.empty());
  EXPECT_EQ(fixture_->channels().calls.front().method, "canLaunch");
}

// The switch row: the switch itself and a tap elsewhere on the row both
// turn automatic checks on and off, and the choice is stored.
TEST_F(UpdateNotices, SwitchRowTurnsAutomaticChecksOffAndOn) {
  start();
  UpdateSettingsSection& section = openSettings().updateSection();
  EXPECT_TRUE(section.autoCheckSwitch().get_active()) << "on when never set";
  EXPECT_EQ(accessibleName(section.switchRow()), "Проверять при запуске");

  section.autoCheckSwitch().set_active(false);
  testing::settle();
  EXPECT_EQ(preferences().getBool(UpdateLocalDataSource::kAutoCheckKey), false);

  section.switchRow().activateTile();
  testing::settle();
  EXPECT_TRUE(section.autoCheckSwitch().get_active());
  EXPECT_EQ(preferences().getBool(UpdateLocalDataSource::kAutoCheckKey), true);
}

// One control, one Tab stop: the switch (which tells the bus whether it is
// on), never the row around it as well; then the manual check.
TEST_F(UpdateNotices, SwitchRowIsASingleTabStop) {
  start();
  UpdateSettingsSection& section = openSettings().updateSection();
  // Both controls on show and ready: no check running on a busy machine.
  ASSERT_TRUE(testing::runUntil([&] {
    return !section.checkInProgress() && section.checkButton().is_sensitive() && section.autoCheckSwitch().get_mapped();
  }));
  testing::settle();
  // The stops Tab takes through the section. A focusable container (a
  // button) moves on only while its window holds the keyboard, which another
  // test's window on the shared display may have taken: the window is told
  // it is the active one first, as the X server tells it when it is.
  auto walk = [&](Gtk::DirectionType direction) {
    Gtk::Window& window = fixture_->window();
    GdkEvent* focusIn = gdk_event_new(GDK_FOCUS_CHANGE);
    focusIn->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    focusIn->focus_change.in = TRUE;
    gtk_widget_send_focus_change(GTK_WIDGET(window.gobj()), focusIn);
    gdk_event_free(focusIn);
    window.unset_focus();
    std::vector<Gtk::Widget*> stops;
    while (stops.size() < 5 && section.child_focus(direction)) stops.push_back(window.get_focus());
    return stops;
  };
  const std::vector<Gtk::Widget*> expected{&section.autoCheckSwitch(), &section.checkButton()};
  EXPECT_EQ(walk(Gtk::DIR_TAB_FORWARD), expected);
  EXPECT_EQ(walk(Gtk::DIR_TAB_BACKWARD), std::vector<Gtk::Widget*>(expected.rbegin(), expected.rend()));
}

// By hand: progress while the check runs (the button cannot be pressed
// again), then "up to date" in the quiet colour, or the failure in the error
// colour with the update found before still on show.
TEST_F(UpdateNotices, ManualCheckShowsProgressThenItsResult) {
  start();
  UpdateSettingsSection& section = openSettings().updateSection();
  const ColorScheme scheme = AppTheme::scheme(AppTheme::current());

  source_->hold = true;
  click(section.checkButton());
  EXPECT_TRUE(section.checkInProgress());
  EXPECT_FALSE(section.checkButton().get_sensitive());
  EXPECT_FALSE(section.statusLabel().get_mapped());
  source_->held.resolve(std::nullopt);
  source_->hold = false;
  testing::settle();
  EXPECT_FALSE(section.checkInProgress());
  EXPECT_TRUE(section.checkButton().get_sensitive());
  ASSERT_TRUE(section.statusLabel().get_mapped());
  EXPECT_EQ(section.statusLabel().get_text(), UpdateSettingsSection::kUpToDateMessage);
  EXPECT_EQ(testing::cssColor(section.statusLabel(), "color"), scheme.onSurfaceVariant.css());

  source_->offer = update();
  click(section.checkButton());
  ASSERT_TRUE(section.updateBlock().get_mapped());
  EXPECT_FALSE(section.statusLabel().get_mapped()) << "the block shows what was found";

  source_->failing = true;
  click(section.checkButton());
  ASSERT_TRUE(section.statusLabel().get_mapped());
  EXPECT_EQ(section.statusLabel().get_text(), UpdateSettingsSection::kFailedMessage);
  EXPECT_EQ(testing::cssColor(section.statusLabel(), "color"), scheme.error.css());
  EXPECT_TRUE(section.updateBlock().get_mapped()) << "the update found before stays";
}

// The theme: "Системная" on a first start; "Тёмная" applies at once, is
// stored, and is what the next visit of the page shows chosen.
TEST_F(UpdateNotices, ThemeChoiceAppliesAtOnceAndIsStored) {
  start();
  SettingsScreen& settings = openSettings();
  EXPECT_TRUE(settings.themeButton(ThemeMode::system).get_active());
  EXPECT_EQ(accessibleName(settings.themeButton(ThemeMode::dark)), "Тёмная");

  settings.themeButton(ThemeMode::dark).set_active(true);
  testing::settle();
  EXPECT_EQ(fixture_->container().read(appThemeControllerProvider), ThemeMode::dark);
  EXPECT_EQ(AppTheme::current(), Brightness::dark);
  EXPECT_EQ(preferences().getString(SettingsLocalDataSourceImpl::kThemeModeKey), "dark");

  fixture_->router().pop();
  testing::settle();
  SettingsScreen& again = openSettings();
  EXPECT_TRUE(again.themeButton(ThemeMode::dark).get_active());
  EXPECT_FALSE(again.themeButton(ThemeMode::system).get_active());
  again.themeButton(ThemeMode::light).set_active(true);
  testing::settle();
  EXPECT_EQ(AppTheme::current(), Brightness::light);
}

}  // namespace
}  // namespace klemvora
