#pragma once

// The update manifest: a JSON object whose "linux-x64" key holds this
// platform's offer; other keys belong to other platforms and are ignored.
//
//   {"linux-x64": {"version": "1.4.2", "buildNumber": 17,
//                  "url": "https://…", "changelog": "…", "mandatory": false}}

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

#include "features/app_update/domain/entities/update_info.h"

namespace klemvora {

// A manifest that does not follow the format.
class UpdateManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UpdateInfoModel {
  // Reads one platform's entry: "version" (string), "buildNumber" (integer)
  // and "url" (string) are required; "changelog" (string or null, default
  // empty) and "mandatory" (bool or null, default false) are not. Throws
  // UpdateManifestError for a missing key or a value of another type.
  [[nodiscard]] static UpdateInfo fromJson(const nlohmann::json& entry);
};

// The offer of a whole manifest body, or none when it has no "linux-x64"
// key. Throws UpdateManifestError when the body is not strict UTF-8, not
// JSON, not an object, or its entry is malformed.
[[nodiscard]] std::optional<UpdateInfo> parseUpdateManifest(std::string_view body);

}  // namespace klemvora
