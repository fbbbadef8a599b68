#pragma once

// The watched ticket, its students and its visited classes, by ticket id, for
// the ticket detail. A member, once made, stays for as long as the
// organization's scope (a detail opened again shows at once) and starts
// again on the new repository when another organization is opened. While no
// organization is open it holds the repository provider's error.

#include <optional>
#include <string>
#include <vector>

#include "features/students/domain/student_model.h"
#include "features/tickets/domain/ticket_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

extern const StreamProviderFamily<std::optional<TicketModel>, std::string> ticketProvider;
extern const StreamProviderFamily<std::vector<StudentModel>, std::string> ticketStudentsProvider;
extern const StreamProviderFamily<std::vector<TicketAttendedClass>, std::string> ticketAttendedClassesProvider;

}  // namespace klemvora
