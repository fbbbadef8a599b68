/*
 * Keeps the update check's choices in Preferences and supplies the version built into the program.
 * Getters turn a missing entry into a default or nothing, and setters only log a failed write, so
 * callers get no sign of it.
 */
#include "features/app_update/data/datasources/update_local_ds.h"

#include <glib.h>

#include "platform/preferences.h"

namespace klemvora {
namespace {

// Two steps are needed: # does not expand its argument, so one macro alone would yield the text
// KV_APP_BUILD_NUMBER instead of its value.
#define KV_STRINGIFY_VALUE(x) #x
#define KV_STRINGIFY(x) KV_STRINGIFY_VALUE(x)

// A preference that cannot be written lasts for this run only; the check
// still behaves as the user asked until the application ends.
void logIfUnsaved(bool saved, const char* key) {
  if (!saved) g_debug("The preference %s could not be stored", key);
}

}  // namespace

InstalledVersion compiledInVersion() { return InstalledVersion{KV_APP_VERSION, KV_STRINGIFY(KV_APP_BUILD_NUMBER)}; }

bool UpdateLocalDataSource::isAutoCheckEnabled() const {
  return preferences_.getBool(kAutoCheckKey).value_or(true);
}

void UpdateLocalDataSource::setAutoCheckEnabled(bool enabled) {
  logIfUnsaved(preferences_.setBool(kAutoCheckKey, enabled), kAutoCheckKey);
}

std::optional<UpdateTime> UpdateLocalDataSource::getRemindLaterUntil() const {
  const auto millis = preferences_.getInt(kRemindUntilKey);
  if (!millis) return std::nullopt;
  return UpdateTime(std::chrono::milliseconds(*millis));
}

void UpdateLocalDataSource::setRemindLaterUntil(UpdateTime until) {
  // Stores the bare tick count, which the getter reads as milliseconds, so UpdateTime must tick in
  // milliseconds.
  logIfUnsaved(preferences_.setInt(kRemindUntilKey, until.time_since_epoch().count()), kRemindUntilKey);
}

std::optional<std::string> UpdateLocalDataSource::getSkippedVersionTag() const {
  return preferences_.getString(kSkippedVersionTagKey);
}

void UpdateLocalDataSource::setSkippedVersionTag(const std::string& tag) {
  logIfUnsaved(preferences_.setString(kSkippedVersionTagKey, tag), kSkippedVersionTagKey);
}

}  // namespace klemvora
