#pragma once

// The templates list under its status filter, the one entry through which
// the screens write templates, the watched single template, and the active
// templates offered to a sale.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/presentation/controllers/paged_list.h"
#include "core/presentation/controllers/selected_record_id.h"
#include "features/ticket_templates/data/ticket_template_repository.h"
#include "features/ticket_templates/domain/ticket_template_filter.h"
#include "features/ticket_templates/domain/ticket_template_model.h"

namespace klemvora {

// The loaded pages (`items`), the status they were loaded with and the
// loading flags.
using TicketTemplatesState = PagedListState<TicketTemplateModel, TicketTemplateFilter>;

// The list's error without an organization's database.
inline constexpr const char* kTicketTemplatesNoRepositoryMessage = "Репозиторий шаблонов не инициализирован";
// A write's error without one.
inline constexpr const char* kTicketTemplatesWriteNoRepositoryMessage =
    "Репозиторий шаблонов абонементов не инициализирован";
// The message of a failed first page.
inline constexpr const char* kTicketTemplatesLoadErrorMessage = "Ошибка";

// Starts with every status; another organization starts the list again.
// A refresh keeps the rows on show until the new first page replaces them
// and never raises: a failure shows in the list. A failed further page
// shows nothing and is asked for again on the next loadNextPage.
class TicketTemplatesController : public PagedListNotifier<TicketTemplateModel, TicketTemplateFilter> {
 public:
  static constexpr std::int64_t kPageSize = 20;

  TicketTemplatesController()
      : PagedListNotifier(kPageSize, kTicketTemplatesLoadErrorMessage,
                          {.refreshKeepsRows = true, .silentFurtherPageFailure = true}) {}

  // Raises StateError(kTicketTemplatesNoRepositoryMessage) without a
  // database, which makes the list's value that error.
  TicketTemplatesState build(Ref& ref) override;

  // The list under `status` from its first page, with a loading state; does
  // nothing while the list has no value.
  void updateFilter(TicketStatusFilter status);
  using PagedListNotifier::updateFilter;

  // Each is true once its write is done, whatever the reload after it does;
  // false when the write itself failed, which changes nothing.
  bool createTemplate(const TicketTemplateFormData& data);
  bool updateTemplate(const TicketTemplateFormData& data, const std::string& id);
  bool deleteTemplate(const std::string& id);

 protected:
  [[nodiscard]] bool hasSource() const override { return repository_ != nullptr; }
  Future<Page> fetchPage(const TicketTemplateFilter& filter, std::int64_t offset,
                         const TicketTemplateModel* after) override;

 private:
  [[nodiscard]] const TicketTemplateRepository& repository() const;
  bool write(const char* what, const std::function<void(const TicketTemplateRepository&)>& change);

  std::shared_ptr<TicketTemplateRepository> repository_;
};

// Dropped when the templates screen closes: each visit starts with every
// status from the first page.
extern const NotifierProvider<TicketTemplatesController> ticketTemplatesControllerProvider;

// The template whose detail the templates screen shows beside its list; none
// at first and again after each visit to the screen.
extern const NotifierProvider<SelectedRecordId> selectedTicketTemplateIdProvider;

// The live template of an id, following every write; a single none without
// an organization. Dropped when its detail view closes.
extern const StreamProviderFamily<std::optional<TicketTemplateModel>, std::string> ticketTemplateStreamProvider;

// The first 100 active templates by name, read once per life: each opening
// of the sale form sees the table as it is then. Empty without an
// organization.
extern const FutureProvider<std::vector<TicketTemplateModel>> activeTicketTemplatesProvider;

inline constexpr std::int64_t kActiveTicketTemplatesLimit = 100;

}  // namespace klemvora
