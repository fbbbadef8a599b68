#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace klemvora {

// The user's preferences: string, bool and integer values by key, kept in one
// key file in the user's config folder ("<config>/<app id>/preferences.ini").
//
// The file is read once, synchronously, when the store is made, so whoever
// asks later sees the stored values at once. Every change is written at once
// and atomically (a new file renamed over the old one), so a crash leaves
// either the old or the new file, never half of one. A file that cannot be
// read (damaged, not UTF-8) gives an empty store; the next write replaces it.
class Preferences {
 public:
  // The process-wide store over the user's file, loaded on first use.
  static Preferences& instance();
  // A store over the given file.
  static std::unique_ptr<Preferences> load(std::string path);
  // "<user config folder>/<app id>/preferences.ini".
  static std::string defaultPath();

  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // None when the key is absent or holds a value of another type.
  [[nodiscard]] std::optional<std::string> getString(const std::string& key) const;
  [[nodiscard]] std::optional<bool> getBool(const std::string& key) const;
  [[nodiscard]] std::optional<std::int64_t> getInt(const std::string& key) const;

  // Each returns false when the file could not be written; the new value is
  // then in effect for this run only.
  bool setString(const std::string& key, const std::string& value);
  bool setBool(const std::string& key, bool value);
  bool setInt(const std::string& key, std::int64_t value);
  bool remove(const std::string& key);

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  Preferences(std::string path, GKeyFile* file);
  bool save();

  std::string path_;
  GKeyFile* file_;
};

}  // namespace klemvora
