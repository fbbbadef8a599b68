/*
 * Serves ticket templates to the screens as a paged list under a status filter, a live single
 * template and a short list for sales, and carries out the writes. build() keeps the repository it
 * watches in repository_, which page reads and writes then share. A write goes through write(),
 * which turns an exception into false and reloads the list after a success. The stream and the
 * active list do not use the controller: they watch the repository provider themselves.
 */
#include "features/ticket_templates/presentation/controllers/ticket_templates_controller.h"

#include <glib.h>

#include "features/organizations/data/tenant_database_provider.h"
#include "platform/describe_error.h"
#include "platform/errors.h"

namespace klemvora {

TicketTemplatesState TicketTemplatesController::build(Ref& ref) {
  repository_ = ref.watch(ticketTemplateRepositoryProvider);
  // fetchPage dereferences repository_ without a check of its own, so the build has to stop here
  // before the first page is asked for.
  if (!repository_) throw StateError(kTicketTemplatesNoRepositoryMessage);
  return begin(kAllTicketTemplates);
}

Future<TicketTemplatesController::Page> TicketTemplatesController::fetchPage(const TicketTemplateFilter& filter,
                                                                             std::int64_t offset,
                                                                             const TicketTemplateModel*) {
  // The repository answers at once, so its page is wrapped in a future that is already complete.
  // Pages are found by offset and the last loaded row is ignored: with 20 rows a page, the third
  // page starts at offset 40.
  return Future<Page>::ready(repository_->getTicketTemplatesPage(filter, kPageSize, offset));
}

void TicketTemplatesController::updateFilter(TicketStatusFilter status) {
  // state() is called just for its exception, which it raises while the list holds an error, such
  // as the one from build(), and no filter to copy.
  try {
    (void)state();
  } catch (...) {
    return;  // no value to filter
  }
  PagedListNotifier::updateFilter([status](const TicketTemplateFilter& filter) { return filter.copyWith(status); });
}

const TicketTemplateRepository& TicketTemplatesController::repository() const {
  if (!repository_) throw StateError(kTicketTemplatesWriteNoRepositoryMessage);
  return *repository_;
}

bool TicketTemplatesController::write(const char* what,
                                      const std::function<void(const TicketTemplateRepository&)>& change) {
  try {
    // repository() is called inside the try, so a missing database ends as false here like a
    // failed write, and the callers need no handler for it.
    change(repository());
  } catch (...) {
    g_debug("%s failed: %s", what, describeError(std::current_exception()).c_str());
    return false;
  }
  // Reached only once the change went through, so a failed write leaves the loaded rows as they
  // are.
  reloadAfterWrite();
  return true;
}

bool TicketTemplatesController::createTemplate(const TicketTemplateFormData& data) {
  return write("a new template", [&](const TicketTemplateRepository& r) { r.createTicketTemplate(data); });
}

bool TicketTemplatesController::updateTemplate(const TicketTemplateFormData& data, const std::string& id) {
  return write("a template's edit", [&](const TicketTemplateRepository& r) { r.updateTicketTemplate(id, data); });
}

bool TicketTemplatesController::deleteTemplate(const std::string& id) {
  return write("a template's deletion", [&](const TicketTemplateRepository& r) { r.softDelete(id); });
}

const NotifierProvider<TicketTemplatesController> ticketTemplatesControllerProvider{
    "ticketTemplatesControllerProvider", [] { return std::make_unique<TicketTemplatesController>(); },
    tenantScopedOptions()};

const NotifierProvider<SelectedRecordId> selectedTicketTemplateIdProvider{
    "selectedTicketTemplateIdProvider", [] { return std::make_unique<SelectedRecordId>(); }, tenantScopedOptions()};

const StreamProviderFamily<std::optional<TicketTemplateModel>, std::string> ticketTemplateStreamProvider{
    "ticketTemplateStreamProvider",
    [](Ref& ref, const std::string& id) -> Stream<std::optional<TicketTemplateModel>> {
      // Watched and not just read, so a change of repository builds the stream again on the new
      // one.
      const std::shared_ptr<TicketTemplateRepository> repository = ref.watch(ticketTemplateRepositoryProvider);
      if (!repository) return Stream<std::optional<TicketTemplateModel>>::single(std::nullopt);
      return repository->watchTemplateById(id);
    },
    tenantScopedOptions()};

const FutureProvider<std::vector<TicketTemplateModel>> activeTicketTemplatesProvider{
    "activeTicketTemplatesProvider",
    [](Ref& ref) -> Future<std::vector<TicketTemplateModel>> {
      const std::shared_ptr<TicketTemplateRepository> repository = ref.watch(ticketTemplateRepositoryProvider);
      if (!repository) return Future<std::vector<TicketTemplateModel>>::ready({});
      return Future<std::vector<TicketTemplateModel>>::ready(
          repository->getTicketTemplatesPage(kActiveTicketTemplates, kActiveTicketTemplatesLimit, 0));
    },
    tenantScopedOptions()};

}  // namespace klemvora
