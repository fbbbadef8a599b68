/*
 * Converts between ThemeMode and its stored name; an absent name and an unrecognised one both end
 * as system, so reading has no error result.
 */
#include "features/settings/data/repositories/settings_repository_impl.h"

#include <string>

namespace klemvora {

ThemeMode SettingsRepositoryImpl::getThemeMode() const {
  const auto stored = source_->getThemeMode();
  if (!stored) return ThemeMode::system;
  return themeModeByName(*stored).value_or(ThemeMode::system);
}

bool SettingsRepositoryImpl::saveThemeMode(ThemeMode mode) {
  return source_->cacheThemeMode(std::string(themeModeName(mode)));
}

}  // namespace klemvora
