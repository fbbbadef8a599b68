#pragma once

#include <memory>
#include <optional>

#include "features/app_update/domain/entities/update_info.h"
#include "features/app_update/domain/repositories/update_repository.h"
#include "platform/providers/future.h"

namespace klemvora {

// Whether the offered update is newer than the installed version: a greater
// build number, or else a greater dotted version, compared part by part as
// numbers ("1.10" > "1.9.9"; a missing part or one that is not a number
// counts as 0, so "1.2" equals "1.2.0").
[[nodiscard]] bool isNewerThanInstalled(const UpdateInfo& offered, const InstalledVersion& installed);

// One look at the server for a newer version.
class CheckForUpdate {
 public:
  explicit CheckForUpdate(std::shared_ptr<UpdateRepository> repository) : repository_(std::move(repository)) {}

  // The offered update when it is newer, else none. An automatic check
  // (manual false) gives none without asking the server while checks are off
  // or paused, and none for the skipped version tag unless the update is
  // mandatory. A manual check minds none of the three. Fails when the server
  // cannot be asked or answers nonsense.
  [[nodiscard]] Future<std::optional<UpdateInfo>> call(bool manual) const;

 private:
  std::shared_ptr<UpdateRepository> repository_;
};

}  // namespace klemvora
