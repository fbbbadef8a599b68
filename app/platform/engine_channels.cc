/*
 * Passes method calls to a GObject messenger and turns its C-style answers into calls of a C++
 * Reply. The object holds its own reference to the messenger from construction to destruction.
 */
#include "platform/engine_channels.h"

namespace klemvora {

EngineChannels::EngineChannels(EngineMessenger* messenger)
    : messenger_(ENGINE_MESSENGER(g_object_ref(messenger))) {}

EngineChannels::~EngineChannels() {
  g_object_unref(messenger_);
}

void EngineChannels::invoke(const std::string& channel, const std::string& method, GVariant* args, Reply reply) {
  auto onReply = [](GVariant* result, const gchar* code, const gchar* message, gpointer data) {
    auto& reply = *static_cast<Reply*>(data);
    // Called from the messenger's C code: nothing may escape from here.
    try {
      // A non-null code marks a failure; its message may still be null, which a std::string cannot
      // be built from.
      if (code != nullptr) {
        reply(VariantRef(), ChannelError{code, message != nullptr ? message : ""});
      } else {
        reply(VariantRef::ref(result), std::nullopt);
      }
    } catch (const std::exception& e) {
      g_critical("The reply to a plugin call failed: %s", e.what());
    } catch (...) {
      g_critical("The reply to a plugin call failed");
    }
  };
  auto destroy = [](gpointer data) { delete static_cast<Reply*>(data); };
  // The Reply moves to the heap so that it can outlive this call; destroy frees it, so onReply
  // must not.
  engine_messenger_invoke(messenger_, channel.c_str(), method.c_str(), args, onReply, new Reply(std::move(reply)),
                          destroy);
}

}  // namespace klemvora
