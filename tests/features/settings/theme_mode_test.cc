// The theme mode: what a stored text means, and that a choice lasts.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/di/shared_preferences_provider.h"
#include "core/theme/app_theme_controller.h"
#include "platform/preferences.h"
#include "support/param_names.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

// A start of the application over the preferences file: a fresh store read
// from disk and a fresh container.
struct Start {
  explicit Start(const std::string& path)
      : preferences(Preferences::load(path)),
        container({overrideValue(sharedPreferencesProvider, preferences.get())}) {}
  // Reads through the container at each call, so it gives the current mode and not the one at the
  // start.
  ThemeMode mode() { return container.read(appThemeControllerProvider); }

  // Must stay above container. It is then loaded before its raw pointer goes into the override,
  // and destroyed after the container that borrows it.
  std::unique_ptr<Preferences> preferences;
  ProviderContainer container;
};

struct StoredCase {
  // nullopt means the key was never written, which is a different case from a stored empty text.
  std::optional<const char*> stored;
  ThemeMode expected;
};

class StoredThemeMode : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredThemeMode, OnlyAnExactNameCounts) {
  testing::TempDir dir;
  const std::string path = dir.file("preferences.ini");
  // The temporary store is gone at the end of this statement, before Start loads the same path, so
  // the value can reach it only through the file.
  if (GetParam().stored) Preferences::load(path)->setString("THEME_MODE_KEY", *GetParam().stored);
  Start start(path);
  EXPECT_EQ(start.mode(), GetParam().expected);
}

// Names are compared with their case and blanks: "Dark" and " dark" both fall back to system, as
// does an unknown word.
INSTANTIATE_TEST_SUITE_P(Cases, StoredThemeMode,
                         ::testing::Values(StoredCase{std::nullopt, ThemeMode::system},
                                           StoredCase{"system", ThemeMode::system},
                                           StoredCase{"light", ThemeMode::light},
                                           StoredCase{"dark", ThemeMode::dark},
                                           StoredCase{"Dark", ThemeMode::system},
                                           StoredCase{"auto", ThemeMode::system},
                                           StoredCase{"", ThemeMode::system},
                                           StoredCase{" dark", ThemeMode::system}),
                         [](const auto& info) {
                           // A test name may hold only letters, digits and underscores, so the
                           // stored text is converted before it is used as one.
                           const auto& stored = info.param.stored;
                           return stored ? testing::testNameOf(*stored) : std::string("Unset");
                         });

TEST(AppThemeController, ChoiceChangesAtOnceAndOpensTheNextStart) {
  testing::TempDir dir;
  const std::string path = dir.file("preferences.ini");
  {
    // The inner block ends this start: its container and store are destroyed before the second one
    // reads the file.
    Start first(path);
    // Empty until the listener is called, so a notification that never comes fails the check below
    // as well.
    std::optional<ThemeMode> heard;
    auto subscription = first.container.listen(appThemeControllerProvider, [&](ThemeMode mode) { heard = mode; });
    EXPECT_EQ(first.mode(), ThemeMode::system);
    first.container.notifier(appThemeControllerProvider).setThemeMode(ThemeMode::dark);
    EXPECT_EQ(heard, ThemeMode::dark) << "the theme changes before anything is written";
    EXPECT_EQ(first.preferences->getString("THEME_MODE_KEY"), "dark");
  }
  Start second(path);
  EXPECT_EQ(second.mode(), ThemeMode::dark);
}

TEST(AppThemeController, WithoutPreferencesTheContainerWasNotMadeByStartUp) {
  // Without the override that Start supplies, the provider has no store to give and throws on
  // reading.
  ProviderContainer bare;
  EXPECT_THROW(bare.read(sharedPreferencesProvider), UnimplementedError);
}

}  // namespace
}  // namespace klemvora
