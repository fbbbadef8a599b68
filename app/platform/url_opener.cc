/*
 * Both public operations go through one helper that sends the URI over the channel and reduces the
 * answer to a flag plus an optional error. A channel error or a reply of the wrong type gives
 * false with an error; a plain "no" gives false without one.
 */
#include "platform/url_opener.h"

namespace klemvora {

void UrlOpener::canLaunch(const std::string& uri, Reply reply) {
  call("canLaunch", uri, std::move(reply));
}

void UrlOpener::launch(const std::string& uri, Reply reply) {
  call("launch", uri, std::move(reply));
}

void UrlOpener::call(const char* method, const std::string& uri, Reply reply) {
  channels_.invoke("UrlOpener", method, g_variant_new("(s)", uri.c_str()),
                   [reply = std::move(reply), method](VariantRef result, std::optional<ChannelError> error) {
                     if (error) return reply(false, std::move(error));
                     if (!result.isOfType("(b)")) {
                       return reply(false, ChannelError{"bad_reply", std::string("Unexpected reply to UrlOpener.") + method});
                     }
                     gboolean ok = FALSE;
                     g_variant_get(result.get(), "(b)", &ok);
                     reply(ok != FALSE, std::nullopt);
                   });
}

}  // namespace klemvora
