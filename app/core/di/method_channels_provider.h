#pragma once

#include "platform/method_channels.h"
#include "platform/providers/providers.h"

namespace klemvora {

// The channels to the native plugins. Start-up overrides it with the view's
// channels; read without that override, it raises UnimplementedError.
extern const Provider<MethodChannels*> methodChannelsProvider;

}  // namespace klemvora
