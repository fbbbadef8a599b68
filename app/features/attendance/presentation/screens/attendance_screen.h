#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "features/attendance/presentation/controllers/attended_classes_controller.h"

namespace klemvora {

class AppMenuButton;
class AttendedClassesFilterForm;

// "Посещения занятий": the organization's visits, the latest class first,
// with the filter card, the chosen visit beside the list on a wide window or
// on a page of its own.
//
// Opened with a student or class id (a link from a student or a class) it
// lists under a filter and a list of its own, seeded with the ids, in a
// child scope that lives as long as the screen; after its first frame the
// address loses the ids, the filter staying in force. What it opens over
// itself (a visit's page, the check-in) works in that scope too, so a
// deletion or a check-in there reloads the list on show.
class AttendanceScreen : public Gtk::Box {
 public:
  using ListDetail = PagedListDetail<AttendedClassesController, SelectedRecordId>;

  AttendanceScreen(ScreenContext context, std::optional<std::string> studentId, std::optional<std::string> classId);
  ~AttendanceScreen() override;

  [[nodiscard]] ListDetail& listDetail() { return listDetail_; }
  [[nodiscard]] AttendedClassesFilterForm& filterCard() { return *filter_; }
  // The scope of the list and filter on show.
  [[nodiscard]] ProviderContainer& scope() { return scope_.container; }
  [[nodiscard]] bool ownsScope() const { return own_ != nullptr; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }
  // "Отметить посетителей": opens "Выбор занятия".
  [[nodiscard]] Gtk::Button& checkInButton() { return checkIn_; }

  // A visit row's lines under its title.
  [[nodiscard]] static Glib::ustring rowSubtitle(const AttendedClassModel& visit);

 private:
  // Declared first, destroyed last: everything below listens to it.
  std::unique_ptr<ProviderContainer> own_;
  ScreenContext context_;
  ScreenContext scope_;
  DialogHandle dialog_;
  ListDetail listDetail_;
  Gtk::Box appBar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::unique_ptr<AppMenuButton> menuButton_;
  Gtk::Label title_;
  std::unique_ptr<AttendedClassesFilterForm> filter_;
  Gtk::Button checkIn_;
  Lifeline life_;
};

// Puts the visits screen on its route.
void registerAttendanceScreens(Screens& screens);

}  // namespace klemvora
