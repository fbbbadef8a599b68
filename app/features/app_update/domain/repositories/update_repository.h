#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "features/app_update/domain/entities/update_info.h"
#include "platform/providers/future.h"

namespace klemvora {

// Milliseconds since the Unix epoch, as the reminder pause is stored.
using UpdateTime = std::chrono::sys_time<std::chrono::milliseconds>;

// What the update check needs: the server's offer, the three preferences of
// the check, the installed version and the way to the download.
class UpdateRepository {
 public:
  virtual ~UpdateRepository() = default;

  // The manifest's offer for this platform, or none when the server has
  // none; fails on any fault of the server, the network or the manifest.
  [[nodiscard]] virtual Future<std::optional<UpdateInfo>> fetchRemoteUpdate() = 0;

  // True when never set.
  [[nodiscard]] virtual bool isAutoCheckEnabled() = 0;
  virtual void setAutoCheckEnabled(bool enabled) = 0;
  // Before this instant automatic checks stay silent.
  [[nodiscard]] virtual std::optional<UpdateTime> getRemindLaterUntil() = 0;
  virtual void setRemindLaterUntil(UpdateTime until) = 0;
  // The version tag automatic checks do not offer.
  [[nodiscard]] virtual std::optional<std::string> getSkippedVersionTag() = 0;
  virtual void setSkippedVersionTag(const std::string& tag) = 0;

  [[nodiscard]] virtual InstalledVersion getCurrentVersionInfo() = 0;

  // Opens the link in the desktop's browser when it is a web address the
  // desktop can open; anything else is dropped without a word.
  virtual void openDownloadUrl(const std::string& url) = 0;
};

}  // namespace klemvora
