#pragma once

// "Отметить посетителей": the check-in of one class as a bottom sheet. Every
// (student, ticket) row that may pay for the class, with a tick each; the
// next 50 rows once the list nears its end; "Сохранить" while some tick
// differs from what is stored.
//
//   VisitorCheckInForm::show(handle, container, classModel);
//
// `container` is the scope whose visits list the save reloads: the
// organization's, or the child scope of a filtered visits screen.

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/attendance/presentation/controllers/admission_controller.h"
#include "features/classes/domain/class_model.h"
#include "platform/lifeline.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kCheckInSavedToast = "Данные сохранены";
inline constexpr const char* kCheckInSaveFailedToast = "Не удалось сохранить данные";
// The style class of a row whose tick differs from what is stored.
inline constexpr const char* kCheckInChangedClass = "kv-check-changed";
// The list asks for its next page this close to its end.
inline constexpr double kCheckInLoadMoreDistance = 200;

class VisitorCheckInForm : public FormScaffold {
 public:
  // One row of the list: the tick with the student's name and the ticket's
  // three lines.
  struct Row {
    Gtk::CheckButton* check = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Label* ticket = nullptr;
    Gtk::Label* validity = nullptr;
    Gtk::Label* visits = nullptr;
    std::string studentId;
    std::string ticketId;
  };

  VisitorCheckInForm(ProviderContainer& container, ClassModel classModel, std::function<void()> close);
  ~VisitorCheckInForm() override;

  // Shows the check-in of the class through `handle`.
  static VisitorCheckInForm& show(DialogHandle& handle, ProviderContainer& container, ClassModel classModel);
  // The same for a class known by id: it opens once the class is read, and
  // not at all when no class has the id.
  static void showForClass(DialogHandle& handle, ProviderContainer& container, const std::string& classId);

  // What "Сохранить" does.
  void save();
  [[nodiscard]] bool saving() const { return saving_; }

  [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return scroller_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] ProgressButton& saveButton() { return save_; }
  // The text shown in place of the rows ("Ошибка базы данных", "Нет активных
  // абонементов на эту дату"), empty while rows or the spinner show.
  [[nodiscard]] Glib::ustring stateText() const;
  [[nodiscard]] bool loading() const { return body_.get_visible_child_name() == "loading"; }
  [[nodiscard]] bool loadingMore() const { return moreSpinner_.get_visible(); }

 private:
  [[nodiscard]] AdmissionController& controller();
  void onState(const AsyncValue<AdmissionsState>& value);
  void showRows(const AdmissionsState& state);
  void addCheckRow(const AdmissionModel& item);
  void updateRow(Row& row, const AdmissionModel& item, const AdmissionsState& state);
  void setSaving(bool saving);
  void loadMoreIfNearEnd();

  ProviderContainer& container_;
  ClassModel class_;
  std::function<void()> close_;
  Gtk::Stack body_;
  Gtk::Spinner spinner_;
  Gtk::Label message_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box rowsBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Spinner moreSpinner_;
  Gtk::Button& cancel_;
  ProgressButton& save_;
  std::vector<Row> rows_;
  // The ticks are being set from the state, not by the user.
  bool applying_ = false;
  bool saving_ = false;
  bool hasRows_ = false;
  sigc::connection scrolled_;
  sigc::connection rangeChanged_;
  Subscription state_;
  Lifeline life_;
};

}  // namespace klemvora
