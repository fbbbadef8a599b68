/*
 * Two thin use cases, one reading and one saving the theme mode, forward to a repository held by
 * shared_ptr, so both can use the same one and each keeps it alive.
 */
#pragma once

#include <memory>

#include "features/settings/domain/repositories/settings_repository.h"

namespace klemvora {

class GetThemeModeUseCase {
 public:
  explicit GetThemeModeUseCase(std::shared_ptr<SettingsRepository> repository) : repository_(std::move(repository)) {}
  [[nodiscard]] ThemeMode call() const { return repository_->getThemeMode(); }

 private:
  std::shared_ptr<SettingsRepository> repository_;
};

class SaveThemeModeUseCase {
 public:
  explicit SaveThemeModeUseCase(std::shared_ptr<SettingsRepository> repository)
      : repository_(std::move(repository)) {}
  // False comes straight from the repository: the choice was not written.
  bool call(ThemeMode mode) const { return repository_->saveThemeMode(mode); }

 private:
  std::shared_ptr<SettingsRepository> repository_;
};

}  // namespace klemvora
