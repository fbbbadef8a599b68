#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "features/classes/presentation/controllers/classes_controller.h"
#include "features/classes/presentation/controllers/selected_class_id.h"
#include "features/classes/presentation/widgets/classes_filter_form.h"
#include "features/organizations/presentation/widgets/organization_page.h"

namespace klemvora {

// "Расписание занятий": the day picker, the day's classes as an endless
// list, the chosen class beside the list on a wide window or on a page of
// its own, and "Добавить занятия".
class ClassesScreen : public Gtk::Box {
 public:
  using ListDetail = PagedListDetail<ClassesController, SelectedRecordId>;

  explicit ClassesScreen(ScreenContext context);

  [[nodiscard]] ListDetail& listDetail() { return listDetail_; }
  [[nodiscard]] ClassesFilterForm& filterForm() { return filter_; }
  [[nodiscard]] Gtk::Button& addButton() { return add_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

  // What "Добавить занятия" does.
  void showCreateForm();

 private:
  ScreenContext context_;
  // Before the list: it sets today's bounds before the list's first load.
  ClassesFilterForm filter_;
  ListDetail listDetail_;
  OrganizationAppBar appBar_{"Расписание занятий"};
  Gtk::Button add_;
  DialogHandle dialog_;
};

}  // namespace klemvora
