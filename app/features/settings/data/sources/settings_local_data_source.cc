#include "features/settings/data/sources/settings_local_data_source.h"

#include "platform/preferences.h"

namespace klemvora {

std::optional<std::string> SettingsLocalDataSourceImpl::getThemeMode() const {
  return preferences_.get_string(kThemeModeKey);
}

bool SettingsLocalDataSourceImpl::cacheThemeMode(const std::string& name) {
  return preferences_.set_string(kThemeModeKey, name);
}

}  // namespace klemvora
