/*
 * The factory throws rather than return a null pointer, so a forgotten override shows at the first
 * read. UnimplementedError comes from shared_preferences_provider.h.
 */
#include "core/di/method_channels_provider.h"

#include "core/di/shared_preferences_provider.h"

namespace klemvora {

const Provider<MethodChannels*> methodChannelsProvider{"methodChannelsProvider", [](Ref&) -> MethodChannels* {
                                                         throw UnimplementedError(
                                                             "Каналы к системным модулям не инициализированы в main");
                                                       }};

}  // namespace klemvora
