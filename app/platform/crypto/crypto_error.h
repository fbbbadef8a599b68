#pragma once

#include "platform/errors.h"

namespace klemvora {

// A cryptographic library refused its inputs or failed. Never carries key
// material or plaintext in its message.
class CryptoError : public AppError {
 public:
  using AppError::AppError;
};

}  // namespace klemvora
