#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/choice_button.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/ticket_templates/domain/ticket_template_model.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kTicketTemplateSavedToast = "Шаблон сохранен";
inline constexpr const char* kTicketTemplateSaveFailedToast = "Не удалось сохранить шаблон";

// The sheet in which a ticket template is added (none given) or edited:
// name, description, price, visit limit, the term with its unit, whose words
// agree with the typed number, and whether the sale form offers it. Each
// field is checked from its first change on, every field on "Сохранить".
// It writes through the templates list's controller in `container` (the
// organization's scope); `close` takes the sheet off the screen.
class TicketTemplateFormDialog : public FormScaffold {
 public:
  static constexpr std::size_t kNameMaxLength = 100;
  static constexpr std::size_t kDescriptionMaxLength = 500;

  TicketTemplateFormDialog(ProviderContainer& container, std::optional<TicketTemplateModel> edited,
                           std::function<void()> close);

  // Shows the sheet for `edited` (none: a new template) through `handle`.
  static TicketTemplateFormDialog& show(DialogHandle& handle, ProviderContainer& container,
                                        std::optional<TicketTemplateModel> edited);

  // What "Сохранить" does.
  void save();
  // Shows every field's message; true when none.
  bool validate();
  [[nodiscard]] bool saving() const { return saving_; }

  [[nodiscard]] FormField& name() { return name_; }
  [[nodiscard]] FormField& description() { return description_; }
  [[nodiscard]] FormField& price() { return price_; }
  [[nodiscard]] FormField& amount() { return amount_; }
  [[nodiscard]] FormField& limitValue() { return limitValue_; }
  [[nodiscard]] ChoiceButton& limitFormat() { return limitFormat_; }
  [[nodiscard]] Gtk::CheckButton& active() { return active_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] ProgressButton& saveButton() { return save_; }

 private:
  void touched(FormField& field);
  void validateTouched();
  void updateUnitWords();
  void setSaving(bool saving);
  [[nodiscard]] std::vector<TicketTemplateModel> loadedTemplates();

  ProviderContainer& container_;
  std::optional<TicketTemplateModel> edited_;
  std::function<void()> close_;
  FormField& name_;
  FormField& description_;
  FormField& price_;
  FormField& amount_;
  Gtk::Box term_{Gtk::ORIENTATION_HORIZONTAL, 12};
  FormField limitValue_{"Срок действия абонемента", std::nullopt};
  Gtk::Box unitBox_{Gtk::ORIENTATION_VERTICAL, 4};
  ChoiceButton limitFormat_{"Единица срока"};
  Gtk::CheckButton active_{"Шаблон активен"};
  Gtk::Button& cancel_;
  ProgressButton& save_;
  // Fields the user has changed: checked on every change from then on.
  std::vector<FormField*> touched_;
  bool saving_ = false;
};

}  // namespace klemvora
