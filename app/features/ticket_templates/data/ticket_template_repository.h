#pragma once

// The only code that reads and writes the open organization's ticket
// templates. Every call is synchronous on the UI thread and raises database
// and data errors to its caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/values.h"
#include "features/ticket_templates/domain/ticket_template_filter.h"
#include "features/ticket_templates/domain/ticket_template_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

class TenantDatabase;

class TicketTemplateRepository {
 public:
  using IdGenerator = std::function<std::string()>;
  // The moment written to `created_at` and `updated_at`.
  using Clock = std::function<DateTime()>;

  TicketTemplateRepository(std::shared_ptr<TenantDatabase> db, IdGenerator newId, Clock now = currentDateTime);

  // Live templates of the filter's status in name order; equal names come
  // in id order, so none repeats or vanishes across pages.
  [[nodiscard]] std::vector<TicketTemplateModel> getTicketTemplatesPage(const TicketTemplateFilter& filter,
                                                                        std::int64_t limit,
                                                                        std::int64_t offset) const;

  void createTicketTemplate(const TicketTemplateFormData& data) const;
  // Every field of the form and `updated_at`, whether or not the template is
  // deleted; `created_at` stays. An unknown id changes nothing.
  void updateTicketTemplate(const std::string& id, const TicketTemplateFormData& data) const;
  void softDelete(const std::string& id) const;

  // The live template, or none when no live row has the id; again after
  // every write to the table.
  [[nodiscard]] Stream<std::optional<TicketTemplateModel>> watchTemplateById(std::string id) const;

 private:
  std::shared_ptr<TenantDatabase> db_;
  IdGenerator newId_;
  Clock now_;
};

// A new repository on the open organization's database; none (null) while
// no database is loaded.
extern const Provider<std::shared_ptr<TicketTemplateRepository>> ticketTemplateRepositoryProvider;

}  // namespace klemvora
