/*
 * Shows one template as labelled rows with actions to edit and delete it. The constructor watches
 * the live template of the given id, and showRecord fills the page from the model it receives.
 * Neither action changes the rows directly: deletion goes through the list controller and editing
 * through the form dialog, and the page follows what the stream then delivers.
 */
#include "features/ticket_templates/presentation/widgets/ticket_template_detail_view.h"

#include <utility>

#include "features/ticket_templates/presentation/controllers/ticket_templates_controller.h"
#include "features/ticket_templates/presentation/widgets/ticket_template_form_dialog.h"

namespace klemvora {
namespace {

Glib::ustring amountText(const TicketTemplateModel& model) {
  return model.amount < 1 ? Glib::ustring("Не ограничено") : Glib::ustring(std::to_string(model.amount));
}

Glib::ustring termText(const TicketTemplateModel& model) {
  // Tested before the unit word is added, so a period of 0 reads as unlimited and not as "0 дней".
  // A value of 3 in weeks gives "3 недели".
  if (model.limitValue < 1) return "Не ограничен";
  return std::to_string(model.limitValue) + " " + model.limitFormatText();
}

}  // namespace

TicketTemplateDetailView::TicketTemplateDetailView(ProviderContainer& container, std::string templateId,
                                                   ListDetailContext list)
    : RecordDetailView(container, std::move(templateId), std::move(list),
                       {.name = "Карточка шаблона",
                        .failedText = "Ошибка базы данных",
                        .notFoundText = "Шаблон не найден или был удален"}) {
  // The id is read back from the base class, because templateId was moved from above.
  watch(ticketTemplateStreamProvider(recordId()));
}

void TicketTemplateDetailView::showRecord(const TicketTemplateModel& model) {
  setTitle(model.name);
  content().pack_start(
      rowGroup({
          {"UUID", model.id},
          {"Название", model.name},
          {"Описание", model.description.empty() ? Glib::ustring("Не задано") : Glib::ustring(model.description)},
          {"Стоимость", model.priceText()},
          {"Максимальное количество посещений", amountText(model)},
          {"Срок действия", termText(model)},
          {"Статус шаблона", model.status == kTicketTemplateActive ? "активен" : "скрыт"},
          {"Добавлен", model.createdAtRu()},
      }),
      false, false);
  // The handler runs long after this call, so it captures a copy of the model and not the
  // reference passed in.
  auto& remove = deleteAction([this, model] {
    confirmDelete({.title = "Удалить шаблон?",
                   .text = "Шаблон абонемента «" + model.name + "» будет удален.",
                   .remove = [&container = container(), id = model.id] {
                     // This callback holds the container and a copy of the id but not the view, so
                     // it does not need the view to be still there when the deletion is confirmed.
                     return container.notifier(ticketTemplatesControllerProvider).deleteTemplate(id);
                   },
                   .deletedToast = kTicketTemplateDeletedToast,
                   .failedToast = kTicketTemplateDeleteFailedToast});
  });
  // The sheet edits the template as shown now.
  auto& edit = editAction([this, model] { TicketTemplateFormDialog::show(dialog(), container(), model); });
  content().pack_start(actionRow({&remove, &edit}), false, false);
}

}  // namespace klemvora
