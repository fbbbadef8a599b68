/*
 * Fills buffers with random bytes from the kernel and writes bytes as padded base64url text.
 * secureRandomBytes sizes a vector and secureRandomFill loops until it is full, so a caller gets
 * the whole count or an exception.
 */
#include "platform/crypto_random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/errors.h"

namespace klemvora {

void secureRandomFill(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The kernel may hand out fewer bytes than asked (large requests, a
    // signal): ask again for the rest.
    const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      // A signal came before any byte was delivered; done is unchanged, so the same request is
      // repeated.
      if (errno == EINTR) continue;
      throw StateError("Не удалось получить случайные данные из защищённого источника");
    }
    done += static_cast<std::size_t>(got);
  }
}

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  secureRandomFill(bytes);
  return bytes;
}

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make four 6-bit indexes: FB FF FE gives 62, 63, 63, 62, written as "-__-".
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The second index holds the byte's last two bits followed by four zeros: FF gives 63 and 48,
    // written as "_w==".
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace klemvora
