#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/method_channels.h"

namespace klemvora {

// The desktop's secret store, one value per key, reached over the
// "SecureKeyStore" channel. Every call answers on the main loop; a store that
// cannot be reached answers with a ChannelError.
class SecureKeyStore {
 public:
  using ReadReply = std::function<void(std::optional<std::string> value, std::optional<ChannelError> error)>;
  using DoneReply = std::function<void(std::optional<ChannelError> error)>;

  explicit SecureKeyStore(MethodChannels& channels) : channels_(channels) {}

  // Answers the stored value, or no value when the key has no entry.
  void read(const std::string& key, ReadReply reply);
  void write(const std::string& key, const std::string& value, DoneReply reply);
  // Deleting a key without an entry succeeds.
  void remove(const std::string& key, DoneReply reply);

 private:
  MethodChannels& channels_;
};

}  // namespace klemvora
