#pragma once

// Key material leaves memory as soon as it is no longer needed.

#include <openssl/crypto.h>

#include <cstddef>

namespace klemvora {

// Overwrites the buffer's bytes with zeros in a way the compiler may not drop.
template <class Buffer>
void wipe(Buffer& buffer) {
  if (!buffer.empty()) OPENSSL_cleanse(buffer.data(), buffer.size() * sizeof(*buffer.data()));
}

// Wipes a buffer when it goes out of scope, on success and on failure alike.
template <class Buffer>
class WipeOnExit {
 public:
  explicit WipeOnExit(Buffer& buffer) : buffer_(buffer) {}
  ~WipeOnExit() { wipe(buffer_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Buffer& buffer_;
};

}  // namespace klemvora
