/*
 * The factory only throws, so a read without the override fails at once instead of yielding an
 * empty pointer.
 */
#include "core/di/system_database_provider.h"

#include "database/app_database.h"

namespace klemvora {

const Provider<std::shared_ptr<SystemDatabase>> systemDatabaseProvider{
    "systemDatabaseProvider", [](Ref&) -> std::shared_ptr<SystemDatabase> {
      throw UnimplementedError("Системная база данных не инициализирована в main");
    }};

}  // namespace klemvora
