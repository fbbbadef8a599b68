#include "platform/crypto/aes_gcm.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/crypto/crypto_error.h"
#include "platform/loaded_library.h"
#include "platform/str_cat.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

// Linking OpenSSL's libcrypto cost start-up about four milliseconds and a
// megabyte and a half of memory, and only backups use it. So the first backup
// loads it, and every call goes through this table.
struct Evp {
  decltype(&EVP_CIPHER_CTX_new) cipherContextNew;
  decltype(&EVP_CIPHER_CTX_free) cipherContextFree;
  decltype(&EVP_CIPHER_CTX_ctrl) cipherContextControl;
  decltype(&EVP_aes_256_gcm) aes256Gcm;
  decltype(&EVP_EncryptInit_ex) encryptInit;
  decltype(&EVP_EncryptUpdate) encryptUpdate;
  decltype(&EVP_EncryptFinal_ex) encryptFinal;
  decltype(&EVP_DecryptInit_ex) decryptInit;
  decltype(&EVP_DecryptUpdate) decryptUpdate;
  decltype(&EVP_DecryptFinal_ex) decryptFinal;
};

// Loads libcrypto once, on whichever thread asks first (backups run on worker
// threads; the others wait for it). A library that cannot be had fails the
// backup with CryptoError, as a failing cipher would.
const Evp& loadEvp() {
  static const LibraryTable<Evp> load = loadTable<Evp>("libcrypto.so.3", [](LoadedLibrary& library, Evp& evp) {
    library.find("EVP_CIPHER_CTX_new", evp.cipherContextNew);
    library.find("EVP_CIPHER_CTX_free", evp.cipherContextFree);
    library.find("EVP_CIPHER_CTX_ctrl", evp.cipherContextControl);
    library.find("EVP_aes_256_gcm", evp.aes256Gcm);
    library.find("EVP_EncryptInit_ex", evp.encryptInit);
    library.find("EVP_EncryptUpdate", evp.encryptUpdate);
    library.find("EVP_EncryptFinal_ex", evp.encryptFinal);
    library.find("EVP_DecryptInit_ex", evp.decryptInit);
    library.find("EVP_DecryptUpdate", evp.decryptUpdate);
    library.find("EVP_DecryptFinal_ex", evp.decryptFinal);
  });
  if (!load.failure.empty()) throw CryptoError(strCat("AES-256-GCM: библиотека шифрования недоступна: ", load.failure));
  return load.table;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes int lengths: large inputs go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 26;

void check(int ok, const char* what) {
  if (ok != 1) throw CryptoError(std::string("AES-256-GCM: ") + what);
}

CipherContext newContext(const Evp& evp) {
  CipherContext context(evp.cipherContextNew(), evp.cipherContextFree);
  if (!context) throw CryptoError("AES-256-GCM: нет памяти");
  return context;
}

// Sets the context up for AES-256-GCM with `key` and `nonce`, one way or the
// other (the two init calls take the same arguments).
void begin(const Evp& evp, EVP_CIPHER_CTX* context, std::span<const std::uint8_t, kAesGcmKeySize> key,
           std::span<const std::uint8_t, kAesGcmNonceSize> nonce, bool encrypt) {
  const auto init = encrypt ? evp.encryptInit : evp.decryptInit;
  check(init(context, evp.aes256Gcm(), nullptr, nullptr, nullptr), "init");
  check(evp.cipherContextControl(context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr), "nonce");
  check(init(context, nullptr, nullptr, key.data(), nonce.data()), "key");
}

// Runs `plaintext`/`ciphertext` through the initialised context into `out`.
void update(const Evp& evp, EVP_CIPHER_CTX* context, std::span<const std::uint8_t> in, std::uint8_t* out,
            bool encrypt) {
  std::size_t done = 0;
  while (done < in.size()) {
    const int piece = static_cast<int>(std::min(kChunk, in.size() - done));
    int written = 0;
    check(encrypt ? evp.encryptUpdate(context, out + done, &written, in.data() + done, piece)
                  : evp.decryptUpdate(context, out + done, &written, in.data() + done, piece),
          "ошибка шифрования");
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

AesGcmSealed aes256GcmEncrypt(std::span<const std::uint8_t, kAesGcmKeySize> key,
                              std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                              std::span<const std::uint8_t> plaintext) {
  const Evp& evp = loadEvp();
  CipherContext context = newContext(evp);
  begin(evp, context.get(), key, nonce, true);
  AesGcmSealed sealed;
  sealed.ciphertext.resize(plaintext.size());
  update(evp, context.get(), plaintext, sealed.ciphertext.data(), true);
  int tail = 0;
  check(evp.encryptFinal(context.get(), sealed.ciphertext.data() + sealed.ciphertext.size(), &tail), "final");
  check(evp.cipherContextControl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(sealed.tag.size()),
                                 sealed.tag.data()),
        "tag");
  return sealed;
}

std::optional<std::vector<std::uint8_t>> aes256GcmDecrypt(std::span<const std::uint8_t, kAesGcmKeySize> key,
                                                          std::span<const std::uint8_t, kAesGcmNonceSize> nonce,
                                                          std::span<const std::uint8_t> ciphertext,
                                                          std::span<const std::uint8_t, kAesGcmTagSize> tag) {
  const Evp& evp = loadEvp();
  CipherContext context = newContext(evp);
  begin(evp, context.get(), key, nonce, false);
  std::vector<std::uint8_t> plain(ciphertext.size());
  update(evp, context.get(), ciphertext, plain.data(), false);
  check(evp.cipherContextControl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                                 const_cast<std::uint8_t*>(tag.data())),
        "tag");
  int tail = 0;
  if (evp.decryptFinal(context.get(), plain.data() + plain.size(), &tail) != 1) {
    // Unauthenticated bytes are never handed out.
    wipe(plain);
    return std::nullopt;
  }
  return plain;
}

}  // namespace klemvora
