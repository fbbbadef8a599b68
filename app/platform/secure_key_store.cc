/*
 * Turns key-store operations into asynchronous calls on one channel, each answered later through
 * the callback it was given. The callback is moved into the lambda, so it lives as long as the
 * pending call. A read checks the shape of the result before unpacking it, while a write or delete
 * passes on just the error and ignores the result.
 */
#include "platform/secure_key_store.h"

namespace klemvora {

namespace {

constexpr const char* kChannel = "SecureKeyStore";

ChannelError unexpectedReply(const char* method) {
  return ChannelError{"bad_reply", std::string("Unexpected reply to ") + kChannel + "." + method};
}

}  // namespace

void SecureKeyStore::read(const std::string& key, ReadReply reply) {
  channels_.invoke(kChannel, "read", g_variant_new("(s)", key.c_str()),
                   [reply = std::move(reply)](VariantRef result, std::optional<ChannelError> error) {
                     if (error) return reply(std::nullopt, std::move(error));
                     // The reply must be a tuple with a maybe-string; unpacking another type with
                     // this format would break GVariant's contract.
                     if (!result.isOfType("(ms)")) return reply(std::nullopt, unexpectedReply("read"));
                     const char* value = nullptr;
                     // The "&" borrows the string from the variant, so it is copied before
                     // `result` goes; Nothing leaves null, while an empty stored string still
                     // counts as a value.
                     g_variant_get(result.get(), "(m&s)", &value);
                     reply(value != nullptr ? std::optional<std::string>(value) : std::nullopt, std::nullopt);
                   });
}

void SecureKeyStore::write(const std::string& key, const std::string& value, DoneReply reply) {
  channels_.invoke(kChannel, "write", g_variant_new("(ss)", key.c_str(), value.c_str()),
                   [reply = std::move(reply)](VariantRef, std::optional<ChannelError> error) {
                     reply(std::move(error));
                   });
}

void SecureKeyStore::remove(const std::string& key, DoneReply reply) {
  channels_.invoke(kChannel, "delete", g_variant_new("(s)", key.c_str()),
                   [reply = std::move(reply)](VariantRef, std::optional<ChannelError> error) {
                     reply(std::move(error));
                   });
}

}  // namespace klemvora
