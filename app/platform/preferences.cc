/*
 * Holds the key file in memory and copies each change through to disk. The getters read the
 * in-memory GKeyFile, while the setters and remove change it first and then have save write the
 * whole file out. A failed write leaves the change in memory, so memory and disk can differ until
 * a later save succeeds.
 */
#include "platform/preferences.h"

#include <glib.h>

#include <utility>

namespace klemvora {

namespace {

constexpr const char* kGroup = "preferences";

}  // namespace

std::string Preferences::defaultPath() {
  gchar* path = g_build_filename(g_get_user_config_dir(), KV_APP_ID, "preferences.ini", nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

Preferences& Preferences::instance() {
  // The function-local static loads the file once, even when several threads make the first call
  // together.
  static const std::unique_ptr<Preferences> instance = load(defaultPath());
  return *instance;
}

std::unique_ptr<Preferences> Preferences::load(std::string path) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
    // A missing file is the normal first run and stays silent; other failures are logged.
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_warning("preferences in %s cannot be read, starting empty: %s", path.c_str(), error->message);
    }
    g_clear_error(&error);
    // Whatever a failed load left behind is not trusted.
    g_key_file_free(file);
    file = g_key_file_new();
  }
  // The constructor is private, so make_unique cannot reach it. The store takes over the key file
  // and frees it in its destructor.
  return std::unique_ptr<Preferences>(new Preferences(std::move(path), file));
}

Preferences::Preferences(std::string path, GKeyFile* file) : path_(std::move(path)), file_(file) {}

Preferences::~Preferences() { g_key_file_free(file_); }

std::optional<std::string> Preferences::getString(const std::string& key) const {
  GError* error = nullptr;
  gchar* value = g_key_file_get_string(file_, kGroup, key.c_str(), &error);
  if (value == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string result(value);
  g_free(value);
  return result;
}

std::optional<bool> Preferences::getBool(const std::string& key) const {
  GError* error = nullptr;
  const gboolean value = g_key_file_get_boolean(file_, kGroup, key.c_str(), &error);
  // FALSE is also a valid stored value, so the error alone tells whether the read failed.
  if (error != nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  return value != FALSE;
}

std::optional<std::int64_t> Preferences::getInt(const std::string& key) const {
  // GKeyFile's own integer reader accepts trailing text ("12abc"); read the
  // text and insist on a whole number.
  const auto text = getString(key);
  if (!text || text->empty()) return std::nullopt;
  gint64 value = 0;
  // Out-of-range text fails too: 9223372036854775808, one above G_MAXINT64, gives no value instead
  // of a clamped one.
  if (!g_ascii_string_to_signed(text->c_str(), 10, G_MININT64, G_MAXINT64, &value, nullptr)) return std::nullopt;
  return value;
}

bool Preferences::setString(const std::string& key, const std::string& value) {
  g_key_file_set_string(file_, kGroup, key.c_str(), value.c_str());
  return save();
}

bool Preferences::setBool(const std::string& key, bool value) {
  g_key_file_set_boolean(file_, kGroup, key.c_str(), value ? TRUE : FALSE);
  return save();
}

bool Preferences::setInt(const std::string& key, std::int64_t value) {
  g_key_file_set_int64(file_, kGroup, key.c_str(), value);
  return save();
}

bool Preferences::remove(const std::string& key) {
  // Removal fails when the key or its group is absent; nothing changed then, so there is nothing
  // to write.
  if (!g_key_file_remove_key(file_, kGroup, key.c_str(), nullptr)) return true;
  return save();
}

bool Preferences::save() {
  gchar* folder = g_path_get_dirname(path_.c_str());
  // If the folder cannot be made, the write below fails and reports it.
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  gsize length = 0;
  gchar* data = g_key_file_to_data(file_, &length, nullptr);
  GError* error = nullptr;
  const gboolean written = g_file_set_contents(path_.c_str(), data, static_cast<gssize>(length), &error);
  g_free(data);
  if (!written) {
    g_warning("preferences cannot be written to %s: %s", path_.c_str(), error->message);
    g_clear_error(&error);
    return false;
  }
  return true;
}

}  // namespace klemvora
