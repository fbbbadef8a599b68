#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/method_channels.h"

namespace klemvora {

// Opens links with the desktop's default handlers over the "UrlOpener" channel.
class UrlOpener {
 public:
  // `ok` is false when there is no handler or the channel failed.
  using Reply = std::function<void(bool ok, std::optional<ChannelError> error)>;

  explicit UrlOpener(MethodChannels& channels) : channels_(channels) {}

  // Whether the desktop has a handler for the URI's scheme.
  void canLaunch(const std::string& uri, Reply reply);
  // Opens the URI; answers whether a handler was started.
  void launch(const std::string& uri, Reply reply);

 private:
  void call(const char* method, const std::string& uri, Reply reply);

  MethodChannels& channels_;
};

}  // namespace klemvora
