#pragma once

#include <optional>

#include "core/theme/theme_mode.h"
#include "features/settings/domain/usecases/theme_usecases.h"
#include "platform/providers/providers.h"

namespace klemvora {

// The theme mode the user chose, kept for the run and stored between runs.
//
// Its first build reads the stored mode at once: the preferences are loaded
// before the root widget starts, so the first frame already has the right
// theme and a choice made early can never be overwritten by a late load.
class AppThemeController final : public Notifier<ThemeMode> {
 public:
  ThemeMode build(Ref& ref) override;

  // The theme changes at once; the choice is then stored. A failed write is
  // not shown: the mode lasts for this run, the next start shows the old one.
  void setThemeMode(ThemeMode mode);

 private:
  std::optional<GetThemeModeUseCase> getThemeMode_;
  std::optional<SaveThemeModeUseCase> saveThemeMode_;
};

extern const NotifierProvider<AppThemeController> appThemeControllerProvider;

}  // namespace klemvora
