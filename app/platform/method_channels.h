#pragma once

#include <glib.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace klemvora {

// An owned reference to a GVariant; empty when a method returned nothing.
class VariantRef {
 public:
  VariantRef() = default;
  // Takes a new reference, sinking a floating one.
  static VariantRef take(GVariant* value) { return VariantRef(value != nullptr ? g_variant_ref_sink(value) : nullptr); }
  static VariantRef ref(GVariant* value) { return VariantRef(value != nullptr ? g_variant_ref(value) : nullptr); }

  VariantRef(const VariantRef& other) : value_(other.value_ != nullptr ? g_variant_ref(other.value_) : nullptr) {}
  VariantRef(VariantRef&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  VariantRef& operator=(VariantRef other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~VariantRef() {
    if (value_ != nullptr) g_variant_unref(value_);
  }

  [[nodiscard]] GVariant* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  [[nodiscard]] bool isOfType(const char* type) const {
    return value_ != nullptr && g_variant_is_of_type(value_, G_VARIANT_TYPE(type));
  }

 private:
  explicit VariantRef(GVariant* value) : value_(value) {}
  GVariant* value_ = nullptr;
};

// How a plugin said no: a short code ("unavailable", "timeout", ...) and a message.
struct ChannelError {
  std::string code;
  std::string message;
};

// The application's side of the named method channels to the native plugins.
// Replies always arrive later, on the main loop, exactly once.
class MethodChannels {
 public:
  using Reply = std::function<void(VariantRef result, std::optional<ChannelError> error)>;

  virtual ~MethodChannels() = default;

  // `args` may be null; a floating reference is sunk.
  virtual void invoke(const std::string& channel, const std::string& method, GVariant* args, Reply reply) = 0;
};

}  // namespace klemvora
