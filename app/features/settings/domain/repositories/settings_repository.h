#pragma once

#include "core/theme/theme_mode.h"

namespace klemvora {

// Where the user's choice of theme mode is kept between runs.
class SettingsRepository {
 public:
  virtual ~SettingsRepository() = default;
  // The stored mode; system when none is stored or the stored text names none.
  [[nodiscard]] virtual ThemeMode getThemeMode() const = 0;
  // False when the choice could not be written; it then lasts for this run only.
  virtual bool saveThemeMode(ThemeMode mode) = 0;
};

}  // namespace klemvora
