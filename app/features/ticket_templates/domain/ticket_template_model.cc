/*
 * Converts a database row into the template model and formats its price, creation time and limit
 * for display.
 */
#include "features/ticket_templates/domain/ticket_template_model.h"

#include <utility>

#include "core/utils/date_extensions.h"
#include "core/utils/price_text.h"
#include "database/ticket_tables.h"
#include "features/ticket_templates/domain/ticket_template_static_utils.h"

namespace klemvora {

// Takes the row by value so its strings can be moved, not copied. The deleted flag and the update
// time are not carried over, so callers must filter deleted rows beforehand, as the repository
// does.
TicketTemplateModel TicketTemplateModel::fromRow(TicketTemplate row) {
  return TicketTemplateModel{.id = std::move(row.id),
                             .name = std::move(row.name),
                             .description = std::move(row.description),
                             .price = row.price,
                             .amount = row.amount,
                             .limitFormat = row.limitFormat,
                             .limitValue = row.limitValue,
                             .status = row.status,
                             .createdAt = row.createdAt};
}

// The namespace prefix is required: a bare priceText would find this member, which hides the free
// function.
std::string TicketTemplateModel::priceText() const { return klemvora::priceText(price); }

std::string TicketTemplateModel::createdAtRu() const {
  return DateTimeFormatter::rusDateTime(dates::Instant{createdAt});
}

std::string TicketTemplateModel::limitFormatText() const {
  return TicketTemplateStaticUtils::getLimitFormatText(limitValue, limitFormat);
}

}  // namespace klemvora
