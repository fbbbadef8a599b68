#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "core/presentation/widgets/choice_button.h"
#include "core/presentation/widgets/filter_card.h"
#include "features/ticket_templates/presentation/controllers/ticket_templates_controller.h"

namespace klemvora {

class AppMenuButton;

// "Шаблоны абонементов": the organization's ticket templates as an endless
// list under a status filter, the chosen template beside the list on a wide
// window or on a page of its own, and "Добавить шаблон".
class TicketTemplatesScreen : public Gtk::Box {
 public:
  using ListDetail = PagedListDetail<TicketTemplatesController, SelectedRecordId>;

  explicit TicketTemplatesScreen(ScreenContext context);
  ~TicketTemplatesScreen() override;

  [[nodiscard]] ListDetail& listDetail() { return listDetail_; }
  [[nodiscard]] FilterCard& filterCard() { return filter_; }
  [[nodiscard]] ChoiceButton& statusField() { return status_; }
  [[nodiscard]] Gtk::Button& resetButton() { return filter_.resetButton(); }
  [[nodiscard]] Gtk::Button& addButton() { return add_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

 private:
  void buildFilter();
  void showStatus(const TicketTemplatesState& state);
  void chooseStatus(TicketStatusFilter status);

  ScreenContext context_;
  ListDetail listDetail_;
  Gtk::Box appBar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::unique_ptr<AppMenuButton> menuButton_;
  Gtk::Label title_;
  FilterCard filter_;
  ChoiceButton status_{"Статус шаблона"};
  Gtk::Button add_;
  DialogHandle dialog_;
  Subscription state_;
};

}  // namespace klemvora
