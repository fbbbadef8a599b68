#pragma once

#include "engine_messenger.h"
#include "platform/method_channels.h"

namespace klemvora {

// MethodChannels over the view's messenger: the channels the launcher's
// plugins registered.
class EngineChannels final : public MethodChannels {
 public:
  explicit EngineChannels(EngineMessenger* messenger);
  ~EngineChannels() override;
  EngineChannels(const EngineChannels&) = delete;
  EngineChannels& operator=(const EngineChannels&) = delete;

  void invoke(const std::string& channel, const std::string& method, GVariant* args, Reply reply) override;

 private:
  EngineMessenger* messenger_;
};

}  // namespace klemvora
