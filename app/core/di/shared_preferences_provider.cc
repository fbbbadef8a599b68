/*
 * Preferences is only forward-declared here, so the factory cannot build a store; it throws until
 * start-up overrides the provider.
 */
#include "core/di/shared_preferences_provider.h"

namespace klemvora {

const Provider<Preferences*> sharedPreferencesProvider{"sharedPreferencesProvider", [](Ref&) -> Preferences* {
                                                         throw UnimplementedError(
                                                             "Хранилище настроек не инициализировано в main");
                                                       }};

}  // namespace klemvora
