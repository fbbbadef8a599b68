/*
 * Turns form data into writes on the ticket templates table, and its rows back into models. Each
 * write fills a companion with just the columns it means to set, then adds the times or the flag.
 * Deleting only marks the row, so both reads carry their own condition to leave marked rows out.
 */
#include "features/ticket_templates/data/ticket_template_repository.h"

#include <utility>

#include "database/app_database.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

// The form's fields; the writes add their own times and flags.
TicketTemplatesCompanion fieldsOf(const TicketTemplateFormData& data) {
  // The id, the times and the deleted flag stay unset here. Columns left unset are not touched by
  // an update, which is how `created_at` survives an edit.
  TicketTemplatesCompanion row;
  row.name = data.name;
  row.description = data.description;
  row.price = data.price;
  row.amount = data.amount;
  row.limitFormat = data.limitFormat;
  row.limitValue = data.limitValue;
  row.status = data.status;
  return row;
}

}  // namespace

TicketTemplateRepository::TicketTemplateRepository(std::shared_ptr<TenantDatabase> db, IdGenerator newId, Clock now)
    : db_(std::move(db)), newId_(std::move(newId)), now_(std::move(now)) {}

std::vector<TicketTemplateModel> TicketTemplateRepository::getTicketTemplatesPage(const TicketTemplateFilter& filter,
                                                                                  std::int64_t limit,
                                                                                  std::int64_t offset) const {
  // "+" on the flags: nearly every template shares them, so their indexes
  // would only make SQLite sort the whole table; the name index gives the
  // order.
  std::string tail = "WHERE +\"is_deleted\" = 0";
  // The `all` filter adds no status condition. The two placeholders are bound in order, limit then
  // offset: a limit of 20 with an offset of 40 skips 40 rows and returns at most 20.
  if (filter.status == TicketStatusFilter::active) tail += " AND +\"status\" = 1";
  if (filter.status == TicketStatusFilter::hidden) tail += " AND +\"status\" = 0";
  tail += " ORDER BY \"name\", \"id\" LIMIT ? OFFSET ?";
  std::vector<TicketTemplateModel> page;
  // The reference is not const so that fromRow can move the strings out of the row.
  for (TicketTemplate& row : db_->ticketTemplates().select(tail, {limit, offset})) {
    page.push_back(TicketTemplateModel::fromRow(std::move(row)));
  }
  return page;
}

void TicketTemplateRepository::createTicketTemplate(const TicketTemplateFormData& data) const {
  // The clock is read once, so both times of a new template are equal.
  const DateTime now = now_();
  TicketTemplatesCompanion row = fieldsOf(data);
  row.id = newId_();
  row.createdAt = now;
  row.updatedAt = now;
  (void)db_->ticketTemplates().insert(row);
}

void TicketTemplateRepository::updateTicketTemplate(const std::string& id, const TicketTemplateFormData& data) const {
  TicketTemplatesCompanion row = fieldsOf(data);
  row.updatedAt = now_();
  (void)db_->ticketTemplates().updateById(row, id);
}

void TicketTemplateRepository::softDelete(const std::string& id) const {
  // Only these two columns are written; the name, price and the rest stay in the row.
  TicketTemplatesCompanion row;
  row.isDeleted = true;
  row.updatedAt = now_();
  (void)db_->ticketTemplates().updateById(row, id);
}

Stream<std::optional<TicketTemplateModel>> TicketTemplateRepository::watchTemplateById(std::string id) const {
  // The extra condition is appended to the query by id, hence its leading AND. Once a template is
  // soft-deleted the row no longer matches, and watchers receive an empty optional.
  return db_->ticketTemplates()
      .watchById(std::move(id), "AND \"is_deleted\" = 0")
      .map([](const std::vector<TicketTemplate>& rows) {
        std::optional<TicketTemplateModel> found;
        if (!rows.empty()) found = TicketTemplateModel::fromRow(rows.front());
        return found;
      });
}

const Provider<std::shared_ptr<TicketTemplateRepository>> ticketTemplateRepositoryProvider{
    "ticketTemplateRepositoryProvider",
    [](Ref& ref) -> std::shared_ptr<TicketTemplateRepository> {
      std::shared_ptr<TenantDatabase> db = watchLoadedTenantDatabase(ref);
      if (!db) return nullptr;
      // Version 7 UUIDs begin with a timestamp, so templates with equal names and ids made here
      // list roughly in order of creation.
      return std::make_shared<TicketTemplateRepository>(std::move(db), generateUuidV7);
    },
    tenantScopedOptions()};

}  // namespace klemvora
