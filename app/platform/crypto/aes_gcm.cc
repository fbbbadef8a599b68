#include "platform/crypto/aes_gcm.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "platform/crypto/crypto_error.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes int lengths: large inputs go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 26;

void check(int ok, const char* what) {
  if (ok != 1) throw CryptoError(std::string("AES-256-GCM: ") + what);
}

CipherContext newContext() {
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) throw CryptoError("AES-256-GCM: нет памяти");
  return context;
}

// Runs `plaintext`/`ciphertext` through the initialised context into `out`.
void update(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> in, std::uint8_t* out, bool encrypt) {
  std::size_t done = 0;
  while (done < in.size()) {
    const int piece = static_cast<int>(std::min(kChunk, in.size() - done));
    int written = 0;
    check(encrypt ? EVP_EncryptUpdate(context, out + done, &written, in.data() + done, piece)
                  : EVP_DecryptUpdate(context, out + done, &written, in.data() + done, piece),
          "ошибка шифрования");
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

AesGcmSealed aes256GcmEncrypt(std::span<const std::uint8_t, kAesGcmKeySize> key,
                              std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                              std::span<const std::uint8_t> plaintext) {
  CipherContext context = newContext();
  check(EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr), "init");
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr), "nonce");
  check(EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data()), "key");
  AesGcmSealed sealed;
  sealed.ciphertext.resize(plaintext.size());
  update(context.get(), plaintext, sealed.ciphertext.data(), true);
  int tail = 0;
  check(EVP_EncryptFinal_ex(context.get(), sealed.ciphertext.data() + sealed.ciphertext.size(), &tail), "final");
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(sealed.tag.size()),
                            sealed.tag.data()),
        "tag");
  return sealed;
}

std::optional<std::vector<std::uint8_t>> aes256GcmDecrypt(std::span<const std::uint8_t, kAesGcmKeySize> key,
                                                          std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                                                          std::span<const std::uint8_t> ciphertext,
                                                          std::span<const std::uint8_t, kAesGcmTagSize> tag) {
  CipherContext context = newContext();
  check(EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr), "init");
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr), "nonce");
  check(EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data()), "key");
  std::vector<std::uint8_t> plain(ciphertext.size());
  update(context.get(), ciphertext, plain.data(), false);
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                            const_cast<std::uint8_t*>(tag.data())),
        "tag");
  int tail = 0;
  if (EVP_DecryptFinal_ex(context.get(), plain.data() + plain.size(), &tail) != 1) {
    // Unauthenticated bytes are never handed out.
    wipe(plain);
    return std::nullopt;
  }
  return plain;
}

}  // namespace klemvora
