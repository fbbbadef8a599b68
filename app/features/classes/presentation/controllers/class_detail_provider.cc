#include "features/classes/presentation/controllers/class_detail_provider.h"

#include "features/classes/data/classes_repository.h"
#include "features/organizations/data/tenant_database_provider.h"

namespace klemvora {

const StreamProviderFamily<std::optional<ClassModel>, std::string> classStreamProvider{
    "classStreamProvider",
    [](Ref& ref, const std::string& id) { return ref.watch(classesRepositoryProvider)->watchClass(id); },
    // Kept alive within the organization's scope only: a class once viewed
    // must not keep a left organization's database open.
    tenantScopedOptions(true)};

}  // namespace klemvora
