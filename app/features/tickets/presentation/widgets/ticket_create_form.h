#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/choice_button.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "core/presentation/widgets/inline_banner.h"
#include "features/ticket_templates/domain/ticket_template_model.h"
#include "features/tickets/presentation/controllers/ticket_sale_draft.h"
#include "features/tickets/presentation/widgets/ticket_date_field.h"
#include "platform/lifeline.h"
#include "platform/providers/async_value.h"
#include "platform/providers/container.h"

namespace klemvora {

class AppExpressiveListTile;

inline constexpr const char* kTicketCreatedToast = "Абонемент добавлен";
inline constexpr const char* kTicketCreateFailedToast = "Не удалось добавить абонемент";

// "Добавить абонемент": sells a ticket to the students chosen (the first
// pays), filled by hand or from an active template, through the tickets
// controller of `container` (the organization's scope). Its fields are
// checked from the first press of "Сохранить" on, and after every change.
// `close` takes the sheet off the screen.
class TicketCreateForm : public FormScaffold {
 public:
  TicketCreateForm(ProviderContainer& container, std::function<void()> close);
  ~TicketCreateForm() override;

  // Shows the sheet through `handle` on the window's dialog layer.
  static TicketCreateForm& show(DialogHandle& handle, ProviderContainer& container);

  void save();
  [[nodiscard]] bool saving() const { return saving_; }
  [[nodiscard]] const TicketSaleDraft& draft() const { return draft_; }
  // Replaces the students as the picker's answer does.
  void setStudents(std::vector<StudentModel> students);

  [[nodiscard]] InlineBanner& banner() { return banner_; }
  [[nodiscard]] const std::vector<AppExpressiveListTile*>& studentTiles() const { return studentTiles_; }
  // The bin buttons of the student tiles, in their order.
  [[nodiscard]] const std::vector<Gtk::Button*>& removeButtons() const { return removeButtons_; }
  [[nodiscard]] Gtk::Button& chooseStudentsButton() { return chooseStudents_; }
  [[nodiscard]] DialogHandle& picker() { return picker_; }
  [[nodiscard]] ChoiceButton& templateBox() { return template_; }
  [[nodiscard]] Gtk::Label& templateError() { return templateError_; }
  [[nodiscard]] Gtk::Label& templateHint() { return templateHint_; }
  [[nodiscard]] FormField& nameField() { return name_; }
  [[nodiscard]] FormField& amountField() { return amount_; }
  [[nodiscard]] TicketDateField& startField() { return *start_; }
  [[nodiscard]] TicketDateField& endField() { return *end_; }
  [[nodiscard]] FormField& priceField() { return price_; }
  [[nodiscard]] FormField& paidMoneyField() { return paidMoney_; }
  [[nodiscard]] FormField& bonusesField() { return bonuses_; }
  [[nodiscard]] ProgressButton& saveButton() { return save_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }

 private:
  void chooseStudents();
  void onTemplates(const AsyncValue<std::vector<TicketTemplateModel>>& templates);
  void onTemplateChosen();
  // Shows the draft in every control, without running their handlers.
  void showDraft();
  void rebuildStudents();
  void updateSensitivity();
  void edited();
  bool validate();
  void setSaving(bool saving);

  ProviderContainer& container_;
  std::function<void()> close_;
  TicketSaleDraft draft_;
  InlineBanner banner_{"Для заполнения формы укажите хотя бы одного студента", InlineBannerColor::tertiary};
  Gtk::Label studentsCaption_{"Студенты:"};
  Gtk::Box studentsBox_{Gtk::ORIENTATION_VERTICAL};
  std::vector<AppExpressiveListTile*> studentTiles_;
  std::vector<Gtk::Button*> removeButtons_;
  Gtk::Button chooseStudents_;
  Gtk::Separator divider_;
  Gtk::Box templateColumn_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label templateLabel_{"Заполнить по шаблону"};
  ChoiceButton template_{"Заполнить по шаблону"};
  Gtk::Label templateError_;
  Gtk::Label templateHint_;
  std::vector<TicketTemplateModel> templates_;
  bool templatesLoaded_ = false;
  FormField name_{"Название", std::nullopt};
  FormField amount_{"Максимальное количество посещений", std::nullopt};
  Gtk::Label amountNote_{"0 — количество посещений неограниченно"};
  FormField startEntry_{"Действителен с", std::nullopt};
  FormField endEntry_{"Действителен по (включительно)", std::nullopt};
  std::unique_ptr<TicketDateField> start_;
  std::unique_ptr<TicketDateField> end_;
  FormField price_{"Стоимость", std::nullopt};
  FormField paidMoney_{"Внесенная сумма", std::nullopt};
  Gtk::Label paidMoneyNote_;
  FormField bonuses_{"Оплатить бонусами", std::nullopt};
  Gtk::Box fields_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::ScrolledWindow scroller_;
  Gtk::Button& cancel_;
  ProgressButton& save_;
  DialogHandle picker_;
  bool filling_ = false;
  bool validating_ = false;
  bool saving_ = false;
  Subscription templatesSubscription_;
  Lifeline life_;
};

}  // namespace klemvora
