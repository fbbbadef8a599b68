/*
 * Builds the bottom sheet that edits one class and carries the result to the classes controller.
 * show() puts the form under a DialogHandle, the constructor fills the widgets from the model and
 * wires the buttons, and save() gathers the fields and the chosen scope into one update. The
 * methods share saving_: while it is set, Cancel, Escape, an outside click and a second save do
 * nothing.
 */
#include "features/classes/presentation/widgets/classes_update_form.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/presentation/snack_bar_service_provider.h"
#include "features/classes/presentation/controllers/classes_controller.h"

namespace klemvora {

// model_ must stay declared before fields_, whose constructor reads the start and end times from
// it.
ClassesUpdateForm::ClassesUpdateForm(ProviderContainer& container, ClassModel model, std::function<void()> close)
    : FormScaffold("Редактировать занятие"),
      container_(container),
      model_(std::move(model)),
      close_(std::move(close)),
      fields_(*this, model_.startAt, model_.endAt),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addProgressAction("Сохранить", ActionStyle::filled)) {
  set_size_request(480, -1);
  fields_.name().entry().set_text(model_.name);
  fields_.description().setText(model_.description);
  fields_.description().view().set_input_hints(Gtk::INPUT_HINT_NONE);

  if (model_.seriesId) {
    scopeCaption_.set_xalign(0);
    scopeBox_.pack_start(scopeCaption_, Gtk::PACK_SHRINK);
    // Button i is labelled from kClassesUpdateTypes[i] and scope() maps it back the same way, but
    // scopeButton() indexes by the enum's value, so the array's order and those values must agree.
    for (std::size_t i = 0; i < scopes_.size(); ++i) {
      scopes_[i].set_label(std::string(label(kClassesUpdateTypes[i])));
      scopes_[i].set_group(group_);
      scopeBox_.pack_start(scopes_[i], Gtk::PACK_SHRINK);
    }
    scopes_[0].set_active(true);
    addRow(scopeBox_);
  }

  // Connected after the name and description are filled in, so filling them does not run the
  // checks.
  fields_.signalChanged().connect([this] {
    validating_ = true;
    fields_.validate();
  });
  cancel_.signal_clicked().connect([this] {
    if (!saving_ && get_parent() != nullptr) close_();
  });
  save_.signal_clicked().connect([this] { save(); });
}

Gtk::RadioButton* ClassesUpdateForm::scopeButton(ClassesUpdateType type) {
  if (!model_.seriesId) return nullptr;
  return &scopes_.at(static_cast<std::size_t>(type));
}

ClassesUpdateType ClassesUpdateForm::scope() const {
  if (!model_.seriesId) return ClassesUpdateType::one;
  for (std::size_t i = 0; i < scopes_.size(); ++i) {
    if (scopes_[i].get_active()) return kClassesUpdateTypes[i];
  }
  return ClassesUpdateType::one;
}

void ClassesUpdateForm::setSaving(bool saving) {
  saving_ = saving;
  cancel_.set_sensitive(!saving);
  save_.set_sensitive(!saving);
  fields_.setSensitive(!saving);
  scopeBox_.set_sensitive(!saving);
  save_.setBusy(saving);
}

void ClassesUpdateForm::save() {
  if (saving_) return;
  if (!fields_.validate()) return;
  setSaving(true);
  const ClassFormModelUpdate form{model_.id,      fields_.trimmedName(), fields_.trimmedDescription(),
                                  fields_.start(), fields_.end(),         scope()};
  std::int64_t changed = 0;
  ClassesController* list = nullptr;
  try {
    list = &container_.notifier(classesControllerProvider);
    changed = list->updateClass(form);
  } catch (const std::exception& error) {
    g_warning("updating a class failed: %s", error.what());
  }
  setSaving(false);
  auto snackBar = container_.read(snackBarServiceProvider);
  // A thrown error leaves `changed` at 0 and ends here like an update that touched no row: the
  // sheet stays open and unlocked for another try. Past this point `list` is therefore set.
  if (changed <= 0) {
    snackBar->showError(kClassesUpdateFailedToast);
    return;
  }
  (void)list->refresh();
  // close_() may destroy the form, so the toast after it uses locals and constants alone.
  if (get_parent() != nullptr) close_();
  snackBar->showSuccess(kClassesUpdatedToastPrefix + std::to_string(changed));
}

ClassesUpdateForm& ClassesUpdateForm::show(DialogHandle& handle, AppOverlayHost* host, ProviderContainer& container, ClassModel model) {
  auto sheet = std::make_unique<ClassesUpdateForm>(container, std::move(model), [&handle] { handle.close(); });
  // Refers to the button itself, not to the pointer `sheet`, which is empty once moved into
  // show().
  ProgressButton& save = sheet->save_;
  auto& form = handle.show(host, std::move(sheet),
                           {.title = "Редактировать занятие",
                            .placement = DialogPlacement::bottom,
                            .dismissal = {.onEscape = true, .onClickOutside = true, .dismiss = [&handle] {
                                            auto* shown = handle.get<ClassesUpdateForm>();
                                            if (shown != nullptr && !shown->saving()) handle.close();
                                          }},
                            .defaultWidget = &save});
  return form;
}

}  // namespace klemvora
