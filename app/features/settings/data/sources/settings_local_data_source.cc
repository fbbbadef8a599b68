/*
 * Reads and writes under one shared key, so the text cacheThemeMode stores is what the next
 * getThemeMode looks up.
 */
#include "features/settings/data/sources/settings_local_data_source.h"

#include "platform/preferences.h"

namespace klemvora {

std::optional<std::string> SettingsLocalDataSourceImpl::getThemeMode() const {
  return preferences_.getString(kThemeModeKey);
}

bool SettingsLocalDataSourceImpl::cacheThemeMode(const std::string& name) {
  return preferences_.setString(kThemeModeKey, name);
}

}  // namespace klemvora
