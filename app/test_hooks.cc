/*
 * Each hook looks up its own environment variable on every call and, when it is unset, does
 * nothing or answers false or an empty string. Files are written through GLib, and a failed write
 * is only logged, not reported to the caller.
 */
#include "test_hooks.h"

#include <glib.h>

#include <cstdlib>

namespace klemvora::test_hooks {

void onEntry(const std::vector<std::string>& arguments) {
  const char* path = g_getenv("KV_TEST_ARGUMENTS_FILE");
  if (path == nullptr) return;
  std::string contents;
  for (const auto& argument : arguments) {
    contents += argument;
    contents.push_back('\0');
  }
  g_autoptr(GError) error = nullptr;
  // The length is passed because the contents hold NULs, which would end a C string early.
  if (!g_file_set_contents(path, contents.data(), static_cast<gssize>(contents.size()), &error)) {
    g_warning("test hook: %s", error->message);
  }
}

bool delayStart(std::function<void()> start) {
  const char* delay = g_getenv("KV_TEST_START_DELAY_MS");
  if (delay == nullptr) return false;
  // GLib carries one raw pointer, so the function moves to the heap and the callback deletes it
  // after its single run.
  auto* pending = new std::function<void()>(std::move(start));
  g_timeout_add(static_cast<guint>(std::atoi(delay)), [](gpointer data) -> gboolean {
    auto* start = static_cast<std::function<void()>*>(data);
    // An exception must not unwind through GLib's C frames.
    try {
      (*start)();
    } catch (const std::exception& e) {
      g_critical("test hook: start failed: %s", e.what());
    }
    delete start;
    return G_SOURCE_REMOVE;
  }, pending);
  return true;
}

void onState(const std::string& state) {
  const char* path = g_getenv("KV_TEST_STATE_FILE");
  if (path == nullptr) return;
  if (!g_file_set_contents(path, state.c_str(), static_cast<gssize>(state.size()), nullptr)) {
    g_warning("test hook: cannot write %s", path);
  }
}

std::string startLocation() {
  const char* location = g_getenv("KV_TEST_START_LOCATION");
  return location != nullptr ? location : "";
}

}  // namespace klemvora::test_hooks
