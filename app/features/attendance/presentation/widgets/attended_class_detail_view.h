#pragma once

#include <gtkmm.h>

#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/layouts/record_detail_view.h"
#include "features/attendance/domain/attended_class_model.h"

namespace klemvora {

inline constexpr const char* kVisitDeletedToast = "Посещение занятия удалено";
inline constexpr const char* kVisitDeleteFailedToast = "Не удалось удалить посещение занятия";

// One visit: which student came to which class on which ticket, and when it
// was recorded, with links to the ticket and the student, and its removal
// through the visits list of `context.container` (the scope of the list on
// show).
class AttendedClassDetailView : public RecordDetailView<AttendedClassModel> {
 public:
  AttendedClassDetailView(ScreenContext context, std::string visitId, ListDetailContext list);

 private:
  void showRecord(const AttendedClassModel& visit) override;
  void goTo(const std::string& location);

  ScreenContext context_;
};

}  // namespace klemvora
