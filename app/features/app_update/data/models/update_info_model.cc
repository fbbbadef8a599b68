/*
 * Turns the bytes of a manifest into an UpdateInfo in stages: the UTF-8 check, the JSON parse,
 * then a field-by-field reading of this platform's entry. A format fault at any stage goes through
 * the local fail(), so callers have one exception type to handle. A missing platform key is not a
 * fault but an empty result.
 */
#include "features/app_update/data/models/update_info_model.h"

#include <glib.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace klemvora {
namespace {

constexpr const char* kPlatformKey = "linux-x64";

[[noreturn]] void fail(const std::string& what) { throw UpdateManifestError("update manifest: " + what); }

// The reference points into `entry` and lives only as long as it does. A null value counts as
// present here and is refused later by the caller's type check.
const nlohmann::json& required(const nlohmann::json& entry, const char* key) {
  const auto found = entry.find(key);
  if (found == entry.end()) fail(std::string("\"") + key + "\" is missing");
  return *found;
}

// Absent and null both mean "not given".
const nlohmann::json* optional(const nlohmann::json& entry, const char* key) {
  const auto found = entry.find(key);
  if (found == entry.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string text(const nlohmann::json& value, const char* key) {
  if (!value.is_string()) fail(std::string("\"") + key + "\" is not a string");
  return value.get<std::string>();
}

}  // namespace

UpdateInfo UpdateInfoModel::fromJson(const nlohmann::json& entry) {
  if (!entry.is_object()) fail(std::string("\"") + kPlatformKey + "\" is not an object");
  UpdateInfo info;
  info.version = text(required(entry, "version"), "version");
  // 17.0 is a number but not an integer: the format asks for an integer.
  const nlohmann::json& build = required(entry, "buildNumber");
  // The parser stores 17 as unsigned and -3 as signed. The unsigned case must come first, because
  // is_number_integer() is true for both and 9223372036854775808 would then wrap to a negative
  // number instead of being refused.
  if (build.is_number_unsigned()) {
    if (build.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail("\"buildNumber\" is out of range");
    }
    info.buildNumber = static_cast<std::int64_t>(build.get<std::uint64_t>());
  } else if (build.is_number_integer()) {
    info.buildNumber = build.get<std::int64_t>();
  } else {
    fail("\"buildNumber\" is not an integer");
  }
  info.url = text(required(entry, "url"), "url");
  if (const nlohmann::json* changelog = optional(entry, "changelog")) info.changelog = text(*changelog, "changelog");
  if (const nlohmann::json* mandatory = optional(entry, "mandatory")) {
    if (!mandatory->is_boolean()) fail("\"mandatory\" is not a flag");
    info.mandatory = mandatory->get<bool>();
  }
  return info;
}

std::optional<UpdateInfo> parseUpdateManifest(std::string_view body) {
  if (!g_utf8_validate_len(body.data(), body.size(), nullptr)) fail("the body is not UTF-8");
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::exception& e) {
    fail(std::string("not JSON: ") + e.what());
  }
  if (!root.is_object()) fail("the root is not an object");
  const auto entry = root.find(kPlatformKey);
  // Only an absent key means "no offer"; "linux-x64": null goes on to fromJson and fails as not an
  // object.
  if (entry == root.end()) return std::nullopt;
  return UpdateInfoModel::fromJson(*entry);
}

}  // namespace klemvora
