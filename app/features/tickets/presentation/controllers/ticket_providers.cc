/*
 * Defines three stream families keyed by ticket id, all fed by the tickets repository. Each one
 * watches the repository provider instead of reading it once, so a replaced repository restarts
 * the stream and no member stays bound to the old one.
 */
#include "features/tickets/presentation/controllers/ticket_providers.h"

#include "features/organizations/data/tenant_database_provider.h"
#include "features/tickets/data/tickets_repository.h"

namespace klemvora {

// The value is optional, so the detail has to handle a stream that delivers no ticket as well as
// one still loading.
const StreamProviderFamily<std::optional<TicketModel>, std::string> ticketProvider{
    "ticketProvider",
    [](Ref& ref, const std::string& id) { return ref.watch(ticketsRepositoryProvider)->watchTicket(id); },
    tenantScopedOptions(true)};

const StreamProviderFamily<std::vector<StudentModel>, std::string> ticketStudentsProvider{
    "ticketStudentsProvider",
    [](Ref& ref, const std::string& id) { return ref.watch(ticketsRepositoryProvider)->watchTicketStudents(id); },
    tenantScopedOptions(true)};

const StreamProviderFamily<std::vector<TicketAttendedClass>, std::string> ticketAttendedClassesProvider{
    "ticketAttendedClassesProvider",
    [](Ref& ref, const std::string& id) {
      return ref.watch(ticketsRepositoryProvider)->watchTicketAttendedClasses(id);
    },
    tenantScopedOptions(true)};

}  // namespace klemvora
