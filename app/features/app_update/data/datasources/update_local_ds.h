/*
 * Gives the update check typed access to its stored choices, with the installed version held
 * beside them. Choices go through to Preferences on each call and are not cached here, while the
 * version is fixed at construction.
 */
#pragma once

#include <optional>
#include <string>

#include "features/app_update/domain/entities/update_info.h"
#include "features/app_update/domain/repositories/update_repository.h"

namespace klemvora {

class Preferences;

// The installed version, compiled into the application.
[[nodiscard]] InstalledVersion compiledInVersion();

// The update check's three preferences and the installed version.
class UpdateLocalDataSource {
 public:
  // The keys name entries already stored for users; after a rename the old choice is no longer
  // found and the setting reads as never set.
  static constexpr const char* kAutoCheckKey = "update_auto_check";
  static constexpr const char* kRemindUntilKey = "update_remind_until";
  static constexpr const char* kSkippedVersionTagKey = "update_skipped_version_tag";

  explicit UpdateLocalDataSource(Preferences& preferences, InstalledVersion installed = compiledInVersion())
      : preferences_(preferences), installed_(std::move(installed)) {}

  // On when never set.
  [[nodiscard]] bool isAutoCheckEnabled() const;
  void setAutoCheckEnabled(bool enabled);
  [[nodiscard]] std::optional<UpdateTime> getRemindLaterUntil() const;
  void setRemindLaterUntil(UpdateTime until);
  [[nodiscard]] std::optional<std::string> getSkippedVersionTag() const;
  void setSkippedVersionTag(const std::string& tag);
  [[nodiscard]] InstalledVersion getCurrentVersionInfo() const { return installed_; }

 private:
  // Held by reference, so the Preferences object must outlive this one.
  Preferences& preferences_;
  InstalledVersion installed_;
};

}  // namespace klemvora
