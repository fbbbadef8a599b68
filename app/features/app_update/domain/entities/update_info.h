#pragma once

#include <cstdint>
#include <string>

namespace klemvora {

// The newest version the makers' server offers.
struct UpdateInfo {
  // Dotted, such as "1.4.2".
  std::string version;
  std::int64_t buildNumber = 0;
  // The download page or file, opened in the browser.
  std::string url;
  // Empty when the manifest gives none.
  std::string changelog;
  // A mandatory update cannot be skipped.
  bool mandatory = false;

  // "1.4.2+17": what "skip this version" remembers.
  [[nodiscard]] std::string versionTag() const { return version + "+" + std::to_string(buildNumber); }

  bool operator==(const UpdateInfo&) const = default;
};

// The version of this installation.
struct InstalledVersion {
  std::string version;
  // As the build gives it; shown as it is.
  std::string buildNumberText;

  // The build number text as an integer, or 0 when it is not one.
  [[nodiscard]] std::int64_t buildNumber() const;
};

}  // namespace klemvora
