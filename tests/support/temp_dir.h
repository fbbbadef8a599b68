#pragma once

#include <glib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace klemvora::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes. Tests never write into the working directory.
class TempDir {
 public:
  TempDir() {
    gchar* path = g_dir_make_tmp("kv-test-XXXXXX", nullptr);
    if (path == nullptr) g_error("cannot make a temporary folder");
    path_ = path;
    g_free(path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points the per-user folders (data, config, cache, runtime) into `root` and
// fixes the time zone, so a test sees a user with nothing stored yet. Call it
// before anything reads those folders: GLib remembers them.
inline void isolateUserFolders(const TempDir& root, const char* tz = "Europe/Moscow") {
  for (const char* sub : {"data", "config", "cache", "runtime"}) g_mkdir_with_parents(root.file(sub).c_str(), 0700);
  g_setenv("XDG_DATA_HOME", root.file("data").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", root.file("config").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", root.file("cache").c_str(), TRUE);
  g_setenv("TMPDIR", root.path().c_str(), TRUE);
  g_setenv("TZ", tz, TRUE);
  tzset();
}

}  // namespace klemvora::testing
