/*
 * Appends the application id to GLib's user data directory and returns the path.
 */
#include "platform/paths.h"

#include <glib.h>

namespace klemvora {

std::filesystem::path applicationSupportDir() {
  return std::filesystem::path(g_get_user_data_dir()) / KV_APP_ID;
}

}  // namespace klemvora
