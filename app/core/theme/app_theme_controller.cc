/*
 * Feeds both use cases from one repository over the watched preferences, so the mode build()
 * returns and the mode setThemeMode() saves share one store.
 */
#include "core/theme/app_theme_controller.h"

#include <glib.h>

#include "core/di/shared_preferences_provider.h"
#include "features/settings/data/repositories/settings_repository_impl.h"

namespace klemvora {

ThemeMode AppThemeController::build(Ref& ref) {
  Preferences* preferences = ref.watch(sharedPreferencesProvider);
  auto repository =
      std::make_shared<SettingsRepositoryImpl>(std::make_unique<SettingsLocalDataSourceImpl>(*preferences));
  getThemeMode_.emplace(repository);
  saveThemeMode_.emplace(repository);
  return getThemeMode_->call();
}

void AppThemeController::setThemeMode(ThemeMode mode) {
  setState(mode);
  // The optional is empty until build() has run; before that, only the state changes.
  if (saveThemeMode_ && !saveThemeMode_->call(mode)) g_debug("The theme mode could not be stored");
}

const NotifierProvider<AppThemeController> appThemeControllerProvider{"appThemeControllerProvider"};

}  // namespace klemvora
