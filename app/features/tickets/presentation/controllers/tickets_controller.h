#pragma once

// The tickets list with its filter, and the one entry through which the
// screens write tickets: every sale, edit and deletion goes through
// TicketsController, which reloads the list's first page afterwards.

#include <memory>
#include <optional>
#include <string>

#include "core/presentation/controllers/paged_list.h"
#include "core/presentation/controllers/selected_record_id.h"
#include "features/tickets/data/tickets_repository.h"
#include "features/tickets/domain/ticket_model.h"
#include "features/tickets/domain/tickets_filter_model.h"

namespace klemvora {

// The filter of the tickets list; empty whenever the list is opened anew.
class TicketsFilter : public Notifier<TicketsFilterModel> {
 public:
  TicketsFilterModel build(Ref&) override { return {}; }

  // Each replaces the one field and answers the new filter.
  TicketsFilterModel setStudentId(std::optional<std::string> studentId);
  TicketsFilterModel setCreatedAtFrom(std::optional<dates::Instant> from);
  TicketsFilterModel setCreatedAtTo(std::optional<dates::Instant> to);
  TicketsFilterModel reset();

 private:
  TicketsFilterModel put(TicketsFilterModel next);
};

extern const NotifierProvider<TicketsFilter> ticketsFilterProvider;

// The loaded pages (`items`), the filter they were loaded with and the
// loading flags.
using TicketsState = PagedListState<TicketModel, TicketsFilterModel>;

// The message of a failed first page.
inline constexpr const char* kTicketsLoadErrorMessage = "Не удалось загрузить абонементы";

// Watches the repository and the filter: another organization or another
// filter starts the list again from its first page. Without an organization
// its value is the repository provider's error. A refresh keeps the rows on
// show until the new first page replaces them; a failed further page shows
// nothing and is asked for again on the next loadNextPage.
class TicketsController : public PagedListNotifier<TicketModel, TicketsFilterModel> {
 public:
  TicketsController()
      : PagedListNotifier(TicketsRepository::kPageSize, kTicketsLoadErrorMessage,
                          {.refreshKeepsRows = true, .silentFurtherPageFailure = true}) {}

  TicketsState build(Ref& ref) override;

  // The sale; true once it committed. Its failure reaches the caller (the
  // form reports it); the reload that follows never changes the answer, its
  // failure shows in the list's own state.
  bool createTicket(const TicketFormModelCreate& form);
  // True once the ticket's row changed; false for an unknown id or any
  // failure of the write, which changes nothing.
  bool updateTicket(const TicketFormModelUpdate& form);
  bool softDelete(const std::string& ticketId);

 protected:
  [[nodiscard]] bool hasSource() const override { return repository_ != nullptr; }
  Future<Page> fetchPage(const TicketsFilterModel& filter, std::int64_t offset, const TicketModel* after) override;

 private:
  // The repository of the last good build; raises the no-organization
  // error without one.
  [[nodiscard]] const TicketsRepository& repository() const;
  std::shared_ptr<TicketsRepository> repository_;
};

// Dropped when the tickets screen closes.
extern const NotifierProvider<TicketsController> ticketsControllerProvider;

// The ticket whose detail the tickets screen shows beside its list; none at
// first. Dropped when the tickets screen closes.
using SelectedTicketId = SelectedRecordId;
extern const NotifierProvider<SelectedTicketId> selectedTicketIdProvider;

}  // namespace klemvora
