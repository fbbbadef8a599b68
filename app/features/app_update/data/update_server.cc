/*
 * Settles which server this process talks to. The first call of updateServerBaseUrl() reads the
 * setting file, has its text checked, and falls back to the default when the text is refused;
 * later calls return the same string, so an edited file counts from the next start. Callers append
 * paths that begin with "/", which is why an accepted address carries no trailing slash, path or
 * query.
 */
#include "features/app_update/data/update_server.h"

#include <gio/gio.h>
#include <glib.h>

#include <memory>

namespace klemvora {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "localhost" or a loopback address: plain http there never leaves the machine.
bool isLoopbackHost(const char* host) {
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  GInetAddress* address = g_inet_address_new_from_string(host);
  if (address == nullptr) return false;
  const bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

}  // namespace

std::optional<std::string> parseUpdateServerSetting(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (text.ends_with('/')) text.remove_suffix(1);
  if (text.empty() || text.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;

  const std::string candidate(text);
  GError* error = nullptr;
  // Owns the parsed address through all the early returns; scheme, host and path below point into
  // it.
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(candidate.c_str(), G_URI_FLAGS_NONE, &error),
                                                     &g_uri_unref);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const char* path = g_uri_get_path(uri.get());
  if (host == nullptr || *host == '\0' || scheme == nullptr) return std::nullopt;
  const bool https = g_ascii_strcasecmp(scheme, "https") == 0;
  const bool loopbackHttp = g_ascii_strcasecmp(scheme, "http") == 0 && isLoopbackHost(host);
  if (!https && !loopbackHttp) return std::nullopt;
  // Tests for null, not for emptiness: a bare "?" or "#" at the end already makes the address
  // unfit for appending a path.
  if (g_uri_get_userinfo(uri.get()) != nullptr || g_uri_get_query(uri.get()) != nullptr ||
      g_uri_get_fragment(uri.get()) != nullptr) {
    return std::nullopt;
  }
  if (path != nullptr && *path != '\0') return std::nullopt;
  return candidate;
}

std::string readUpdateServerBaseUrl(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    // A missing file is the normal case and stays quiet; other read errors are logged before the
    // default is used.
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_warning("cannot read %s: %s", path.c_str(), error->message);
    }
    g_clear_error(&error);
    return kDefaultUpdateServerBaseUrl;
  }
  const std::string text(contents, length);
  g_free(contents);
  if (auto url = parseUpdateServerSetting(text)) return *url;
  g_warning("%s does not name an https server (or http on this machine); using %s", path.c_str(), kDefaultUpdateServerBaseUrl);
  return kDefaultUpdateServerBaseUrl;
}

const std::string& updateServerBaseUrl() {
  static const std::string url = readUpdateServerBaseUrl(kUpdateServerSettingPath);
  return url;
}

std::string userGuideUrl() { return updateServerBaseUrl() + "/docs/"; }

}  // namespace klemvora
