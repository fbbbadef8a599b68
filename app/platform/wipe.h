#pragma once

// Key material leaves memory as soon as it is no longer needed.

#include <string.h>

#include <cstddef>

namespace klemvora {

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop, though nothing reads them afterwards.
inline void wipeBytes(void* data, std::size_t size) {
  if (size != 0) explicit_bzero(data, size);
}

// The same over a whole buffer.
template <class Buffer>
void wipe(Buffer& buffer) {
  wipeBytes(buffer.data(), buffer.size() * sizeof(*buffer.data()));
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
