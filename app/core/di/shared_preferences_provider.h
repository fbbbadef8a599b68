#pragma once

#include <stdexcept>

#include "platform/providers/providers.h"

namespace klemvora {

class Preferences;

// An operation that this container was never given.
class UnimplementedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The preferences store. Start-up overrides it with the loaded store; read
// without that override, it raises UnimplementedError.
extern const Provider<Preferences*> sharedPreferencesProvider;

}  // namespace klemvora
