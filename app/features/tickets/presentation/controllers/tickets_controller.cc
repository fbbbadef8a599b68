/*
 * Holds the list's filter and the controller that loads and writes tickets. A filter setter
 * publishes a new filter, which the controller watches, so its build runs again and begins from
 * the first page. Writes go through the repository of the last successful build and reload the
 * list only when they succeed.
 */
#include "features/tickets/presentation/controllers/tickets_controller.h"

#include <glib.h>

#include <utility>

#include "features/organizations/data/tenant_database_provider.h"
#include "platform/describe_error.h"
#include "platform/errors.h"

namespace klemvora {

TicketsFilterModel TicketsFilter::put(TicketsFilterModel next) {
  setState(next);
  return next;
}

TicketsFilterModel TicketsFilter::setStudentId(std::optional<std::string> studentId) {
  // The FilterValue wrapper marks the field as changed even when it holds none; a bare none would
  // read as "keep the old student".
  return put(state().copyWith({.studentId = FilterValue<std::optional<std::string>>{std::move(studentId)}}));
}

TicketsFilterModel TicketsFilter::setCreatedAtFrom(std::optional<dates::Instant> from) {
  return put(state().copyWith({.from = FilterValue<std::optional<dates::Instant>>{from}}));
}

TicketsFilterModel TicketsFilter::setCreatedAtTo(std::optional<dates::Instant> to) {
  return put(state().copyWith({.to = FilterValue<std::optional<dates::Instant>>{to}}));
}

TicketsFilterModel TicketsFilter::reset() { return put({}); }

const NotifierProvider<TicketsFilter> ticketsFilterProvider{
    "ticketsFilterProvider", [] { return std::make_unique<TicketsFilter>(); }, tenantScopedOptions()};

TicketsState TicketsController::build(Ref& ref) {
  // A build that raises must not leave the last organization's repository
  // behind for the writes.
  repository_.reset();
  repository_ = ref.watch(ticketsRepositoryProvider);
  // Watching the filter, not just reading it, is what makes a filter change rebuild the list.
  return begin(ref.watch(ticketsFilterProvider));
}

Future<TicketsController::Page> TicketsController::fetchPage(const TicketsFilterModel& filter, std::int64_t offset,
                                                             const TicketModel*) {
  // Paging goes by offset, so the last loaded row is ignored. The query runs before the future is
  // made: the future is already complete, and an exception leaves this call directly.
  return Future<Page>::ready(repository_->getTickets(filter, offset));
}

const TicketsRepository& TicketsController::repository() const {
  if (!repository_) throw StateError(kTenantDatabaseNotInitializedMessage);
  return *repository_;
}

bool TicketsController::createTicket(const TicketFormModelCreate& form) {
  // An empty result means no sale, so nothing is reloaded. Exceptions are not caught here, unlike
  // in the two methods below.
  if (repository().createTicket(form).empty()) return false;
  reloadAfterWrite();
  return true;
}

bool TicketsController::updateTicket(const TicketFormModelUpdate& form) {
  try {
    // repository() is called inside the try, so a missing organization also ends as false here,
    // while createTicket lets that error through.
    if (!repository().updateTicket(form)) return false;
  } catch (...) {
    g_debug("a ticket could not be saved: %s", describeError(std::current_exception()).c_str());
    return false;
  }
  reloadAfterWrite();
  return true;
}

bool TicketsController::softDelete(const std::string& ticketId) {
  try {
    if (!repository().softDelete(ticketId)) return false;
  } catch (...) {
    g_debug("a ticket could not be deleted: %s", describeError(std::current_exception()).c_str());
    return false;
  }
  // Outside the try, because the deletion has already happened and trouble in the reload must not
  // be reported as a failed deletion.
  reloadAfterWrite();
  return true;
}

const NotifierProvider<TicketsController> ticketsControllerProvider{
    "ticketsControllerProvider", [] { return std::make_unique<TicketsController>(); }, tenantScopedOptions()};

const NotifierProvider<SelectedTicketId> selectedTicketIdProvider{
    "selectedTicketIdProvider", [] { return std::make_unique<SelectedTicketId>(); }, tenantScopedOptions()};

}  // namespace klemvora
