/*
 * Derives keys from passwords with Argon2id, calling libargon2 through a table of function
 * pointers filled on first use. argon2id gives the library's C context pointers into the caller's
 * buffers, so these must stay alive during the call, and the result lands in a vector it
 * allocates. deriveArgon2idKey asks it for a fixed 32 bytes, copies them into an array and wipes
 * the vector.
 */
#include "platform/crypto/argon2id.h"

#include <argon2.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/crypto/crypto_error.h"
#include "platform/loaded_library.h"
#include "platform/str_cat.h"
#include "platform/wipe.h"

namespace klemvora {

namespace {

// Only backups derive keys from passwords: libargon2 is loaded by the first
// derivation, as libcrypto is by the first cipher, rather than at start-up.
struct Argon2 {
  decltype(&argon2_ctx) run;
  decltype(&argon2_error_message) errorMessage;
};

// Loads libargon2 once, on whichever thread asks first; the others wait.
const Argon2& loadArgon2() {
  static const LibraryTable<Argon2> load =
      loadTable<Argon2>("libargon2.so.1", [](LoadedLibrary& library, Argon2& argon2) {
        library.find("argon2_ctx", argon2.run);
        library.find("argon2_error_message", argon2.errorMessage);
      });
  // The static keeps a failed load too, so later calls throw the same error and the library is not
  // tried again.
  if (!load.failure.empty()) throw CryptoError(strCat("Argon2id: библиотека недоступна: ", load.failure));
  return load.table;
}

std::uint8_t* mutableData(std::span<const std::uint8_t> bytes) {
  // libargon2 takes non-const pointers but only reads these inputs.
  return const_cast<std::uint8_t*>(bytes.data());
}

std::uint32_t length32(std::span<const std::uint8_t> bytes) {
  // The cast alone would wrap: 4294967296 bytes would become length 0, and the input would drop
  // out of the derivation.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) throw CryptoError("Argon2id: слишком длинные данные");
  return static_cast<std::uint32_t>(bytes.size());
}

}  // namespace

std::vector<std::uint8_t> argon2id(const Argon2idInput& input, const Argon2idParams& params,
                                   std::size_t outputLength) {
  const Argon2& argon2 = loadArgon2();
  std::vector<std::uint8_t> out(outputLength);
  argon2_context context{};
  context.out = out.data();
  context.outlen = static_cast<std::uint32_t>(outputLength);
  context.pwd = mutableData(input.password);
  context.pwdlen = length32(input.password);
  context.salt = mutableData(input.salt);
  context.saltlen = length32(input.salt);
  context.secret = mutableData(input.secret);
  context.secretlen = length32(input.secret);
  context.ad = mutableData(input.associatedData);
  context.adlen = length32(input.associatedData);
  context.t_cost = params.iterations;
  context.m_cost = params.memoryKiB;
  context.lanes = params.parallelism;
  // Lanes are part of the algorithm and change the key; threads only set how many lanes are
  // computed at once.
  context.threads = params.parallelism;
  context.version = ARGON2_VERSION_13;
  // The flags that clear the password or the secret would write through mutableData's pointers
  // into buffers the caller passed as const.
  context.flags = ARGON2_DEFAULT_FLAGS;
  if (const int rc = argon2.run(&context, Argon2_id); rc != ARGON2_OK) {
    wipe(out);
    throw CryptoError(strCat("Argon2id: ", argon2.errorMessage(rc)));
  }
  return out;
}

std::array<std::uint8_t, 32> deriveArgon2idKey(std::string_view password, std::span<const std::uint8_t> salt,
                                               const Argon2idParams& params) {
  std::vector<std::uint8_t> derived = argon2id(
      {.password = {reinterpret_cast<const std::uint8_t*>(password.data()), password.size()}, .salt = salt},
      params, 32);
  std::array<std::uint8_t, 32> key{};
  // The copy fits because the 32 asked for above equals the key's size; change both together.
  std::copy(derived.begin(), derived.end(), key.begin());
  wipe(derived);
  return key;
}

}  // namespace klemvora
