/*
 * Declares a text store for the theme mode and its implementation over Preferences, which passes
 * names through without checking that they name a mode.
 */
#pragma once

#include <optional>
#include <string>

namespace klemvora {

class Preferences;

// The theme mode's text in the preferences store.
class SettingsLocalDataSource {
 public:
  virtual ~SettingsLocalDataSource() = default;
  [[nodiscard]] virtual std::optional<std::string> getThemeMode() const = 0;
  virtual bool cacheThemeMode(const std::string& name) = 0;
};

class SettingsLocalDataSourceImpl final : public SettingsLocalDataSource {
 public:
  static constexpr const char* kThemeModeKey = "THEME_MODE_KEY";

  explicit SettingsLocalDataSourceImpl(Preferences& preferences) : preferences_(preferences) {}
  [[nodiscard]] std::optional<std::string> getThemeMode() const override;
  bool cacheThemeMode(const std::string& name) override;

 private:
  // Held by reference and not owned: the Preferences object must outlive this source.
  Preferences& preferences_;
};

}  // namespace klemvora
