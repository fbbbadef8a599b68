/*
 * Implements the repository over a data source it owns outright, and keeps no copy of the mode, so
 * each read goes to the source again.
 */
#pragma once

#include <memory>

#include "features/settings/data/sources/settings_local_data_source.h"
#include "features/settings/domain/repositories/settings_repository.h"

namespace klemvora {

class SettingsRepositoryImpl final : public SettingsRepository {
 public:
  explicit SettingsRepositoryImpl(std::unique_ptr<SettingsLocalDataSource> source) : source_(std::move(source)) {}
  [[nodiscard]] ThemeMode getThemeMode() const override;
  bool saveThemeMode(ThemeMode mode) override;

 private:
  std::unique_ptr<SettingsLocalDataSource> source_;
};

}  // namespace klemvora
