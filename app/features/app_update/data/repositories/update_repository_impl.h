#pragma once

#include <memory>
#include <string_view>

#include "features/app_update/data/datasources/update_local_ds.h"
#include "features/app_update/data/datasources/update_remote_ds.h"
#include "features/app_update/domain/repositories/update_repository.h"

namespace klemvora {

class MethodChannels;

// Whether a download link from the manifest may be handed to the desktop: a
// parsable http or https address of a host. Anything else (file:, a desktop
// file, a scheme some program registered) could start a local program
// rather than a browser.
[[nodiscard]] bool isOpenableDownloadUrl(std::string_view url);

class UpdateRepositoryImpl final : public UpdateRepository {
 public:
  // `channels` may be null (no desktop to open links with).
  UpdateRepositoryImpl(std::shared_ptr<UpdateRemoteDataSource> remote, UpdateLocalDataSource local,
                       MethodChannels* channels)
      : remote_(std::move(remote)), local_(std::move(local)), channels_(channels) {}

  [[nodiscard]] Future<std::optional<UpdateInfo>> fetchRemoteUpdate() override { return remote_->fetchLatest(); }
  [[nodiscard]] bool isAutoCheckEnabled() override { return local_.isAutoCheckEnabled(); }
  void setAutoCheckEnabled(bool enabled) override { local_.setAutoCheckEnabled(enabled); }
  [[nodiscard]] std::optional<UpdateTime> getRemindLaterUntil() override { return local_.getRemindLaterUntil(); }
  void setRemindLaterUntil(UpdateTime until) override { local_.setRemindLaterUntil(until); }
  [[nodiscard]] std::optional<std::string> getSkippedVersionTag() override { return local_.getSkippedVersionTag(); }
  void setSkippedVersionTag(const std::string& tag) override { local_.setSkippedVersionTag(tag); }
  [[nodiscard]] InstalledVersion getCurrentVersionInfo() override { return local_.getCurrentVersionInfo(); }
  void openDownloadUrl(const std::string& url) override;

 private:
  std::shared_ptr<UpdateRemoteDataSource> remote_;
  UpdateLocalDataSource local_;
  MethodChannels* channels_;
};

}  // namespace klemvora
