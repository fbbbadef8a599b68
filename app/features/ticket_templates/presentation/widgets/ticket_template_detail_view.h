#pragma once

#include <gtkmm.h>

#include <string>

#include "core/presentation/layouts/record_detail_view.h"
#include "features/ticket_templates/domain/ticket_template_model.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kTicketTemplateDeletedToast = "Шаблон удален";
inline constexpr const char* kTicketTemplateDeleteFailedToast = "Не удалось удалить шаблон";

// Its == compares every field the page shows.
template <>
inline constexpr bool kRecordEqualityIsFieldwise<TicketTemplateModel> = true;

// One ticket template of the open organization as it is now: its fields,
// status and creation time, with "Редактировать" and "Удалить". It follows
// the template's row, so an edit shows at once and a deletion leaves "not
// found" wherever the view still stands.
class TicketTemplateDetailView : public RecordDetailView<TicketTemplateModel> {
 public:
  TicketTemplateDetailView(ProviderContainer& container, std::string templateId, ListDetailContext list);

 private:
  void showRecord(const TicketTemplateModel& model) override;
};

}  // namespace klemvora
