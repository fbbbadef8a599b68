#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "features/classes/domain/class_model.h"
#include "features/classes/presentation/controllers/classes_state.h"
#include "platform/lifeline.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kNoClassesText = "Занятия на указанную дату не найдены";

// A class's row in every list of classes: its start "HH:mm" leading, its
// name, and its start and end on two lines.
[[nodiscard]] AppExpressiveListTile::Params classRowParams(const ClassModel& model);

// The classes of the shown day for the sheets that pick a class: the
// timetable's controller in `container`, its states (a spinner while the
// first page loads, "Ошибка базы данных", the empty text), the rows with the
// selected one highlighted, a spinner row while a further page loads, and
// the next page asked for within 200 px of the end.
class ClassesListWidget : public Gtk::ScrolledWindow {
 public:
  ClassesListWidget(ProviderContainer& container, std::optional<std::string> selectedId,
                    std::function<void(const ClassModel&)> onTap);
  ~ClassesListWidget() override;

  void setSelectedId(std::optional<std::string> selectedId);
  [[nodiscard]] const std::vector<AppExpressiveListTile*>& rows() const { return tiles_; }

 private:
  void rebuild(const ClassesState& state);
  void loadMoreNearTheEnd();

  ProviderContainer& container_;
  std::optional<std::string> selectedId_;
  std::function<void(const ClassModel&)> onTap_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  std::vector<AppExpressiveListTile*> tiles_;
  std::vector<std::string> ids_;
  sigc::connection scrolled_;
  Subscription state_;
  Lifeline life_;
};

}  // namespace klemvora
