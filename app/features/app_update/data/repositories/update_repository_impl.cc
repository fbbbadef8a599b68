#include "features/app_update/data/repositories/update_repository_impl.h"

#include <glib.h>

#include <string>

#include "platform/url_opener.h"

namespace klemvora {

bool isOpenableDownloadUrl(std::string_view url) {
  // A blank or a control character has no place in a link; the parser lets
  // some through, and the desktop might read them its own way.
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  const std::string text(url);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return false;
  }
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "https") == 0 ||
                                         g_ascii_strcasecmp(scheme, "http") == 0);
  const bool hasHost = host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return web && hasHost;
}

void UpdateRepositoryImpl::openDownloadUrl(const std::string& url) {
  if (!isOpenableDownloadUrl(url)) {
    g_debug("The download link is not a web address; it is not opened");
    return;
  }
  if (channels_ == nullptr) return;
  MethodChannels* channels = channels_;
  // The link is opened only when the desktop has a handler for it; a failure
  // is not shown (there is nothing the user could do about it here).
  UrlOpener(*channels).canLaunch(url, [channels, url](bool ok, std::optional<ChannelError> error) {
    if (!ok) {
      if (error) g_debug("cannot open the download link: %s", error->message.c_str());
      return;
    }
    UrlOpener(*channels).launch(url, [](bool launched, std::optional<ChannelError> launchError) {
      if (!launched && launchError) g_debug("cannot open the download link: %s", launchError->message.c_str());
    });
  });
}

}  // namespace klemvora
