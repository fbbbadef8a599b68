#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "features/ticket_templates/domain/ticket_template_model.h"
#include "platform/lifeline.h"
#include "platform/providers/async_value.h"
#include "platform/providers/container.h"

namespace klemvora {

class PageHeader;

inline constexpr const char* kTicketTemplateDeletedToast = "Шаблон удален";
inline constexpr const char* kTicketTemplateDeleteFailedToast = "Не удалось удалить шаблон";

// One ticket template of the open organization as it is now: its fields,
// status and creation time, with "Редактировать" and "Удалить". It follows
// the template's row, so an edit shows at once and a deletion leaves "not
// found" wherever the view still stands.
class TicketTemplateDetailView : public Gtk::Box {
 public:
  TicketTemplateDetailView(ProviderContainer& container, std::string templateId, ListDetailContext list);
  ~TicketTemplateDetailView() override;

  [[nodiscard]] const std::string& templateId() const { return templateId_; }
  [[nodiscard]] PageHeader& header() { return *header_; }
  // While a template is shown, else null.
  [[nodiscard]] Gtk::Button* deleteButton() const { return delete_; }
  [[nodiscard]] Gtk::Button* editButton() const { return edit_; }
  // The edit sheet or the delete question, while one is open.
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

 private:
  void scheduleRebuild();
  void rebuild();
  void showTemplate(const TicketTemplateModel& model);
  void confirmDelete(const TicketTemplateModel& model);
  void deleteTemplate(const TicketTemplateModel& model);

  ProviderContainer& container_;
  std::string templateId_;
  ListDetailContext list_;
  PageHeader* header_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  AsyncValue<std::optional<TicketTemplateModel>> value_ = AsyncValue<std::optional<TicketTemplateModel>>::loading();
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  DialogHandle dialog_;
  bool rebuildPending_ = false;
  Subscription stream_;
  Lifeline life_;
};

}  // namespace klemvora
