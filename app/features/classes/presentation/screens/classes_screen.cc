/*
 * Lays out the timetable page: a list with a detail pane beside it, the app bar and day filter
 * above the list, and an add button floating over it. The list-detail widget is driven by the
 * Config, which names the list and selection providers and supplies functions that turn a class
 * into its id, title and row. The add button opens the create form.
 */
#include "features/classes/presentation/screens/classes_screen.h"

#include <utility>

#include "app/routing/app_router.h"
#include "app/routing/pushed_pages.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/classes/presentation/controllers/selected_class_id.h"
#include "features/classes/presentation/widgets/class_detail_view.h"
#include "features/classes/presentation/widgets/classes_create_form.h"
#include "features/classes/presentation/widgets/classes_list_widget.h"

namespace klemvora {

ClassesScreen::ClassesScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      filter_(context.container),
      listDetail_(context.container, context.container.read(pushedPagesProvider),
                  ListDetail::Config{
                      .list = &classesControllerProvider,
                      .selection = &selectedClassIdProvider,
                      .idOf = [](const ClassModel& model) { return model.id; },
                      .titleOf = [](const ClassModel& model) { return Glib::ustring(model.name); },
                      .rowOf = [](const ClassModel& model) { return classRowParams(model); },
                      .makeDetail = [context](const std::string& id, ListDetailContext list) -> Gtk::Widget& {
                        // The detail view is a managed widget, so the container it is added to
                        // owns it and nothing here deletes it. The lambda holds its own copy of
                        // the context, as it runs after the constructor's parameter is gone.
                        return *Gtk::make_managed<ClassDetailView>(context, id, std::move(list));
                      },
                      .placeholder = "Выберите занятие, чтобы увидеть детали",
                      .emptyText = kNoClassesText,
                      .detailTitle = "Занятие"}) {
  get_style_context()->add_class("kv-page");
  setAccessibleName(*this, "Расписание занятий");
  // Packing order is display order: the app bar comes before the filter.
  listDetail_.listTop().pack_start(appBar_, false, false);
  listDetail_.listTop().pack_start(filter_, false, false);

  auto* label = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  // The icon only repeats what the button's text says, so it is marked as decoration.
  markDecorative(*image);
  label->pack_start(*image, false, false);
  label->pack_start(*Gtk::make_managed<Gtk::Label>("Добавить занятия"), false, false);
  add_.add(*label);
  add_.get_style_context()->add_class("kv-filled-button");
  add_.get_style_context()->add_class("kv-fab");
  // End alignment on both axes keeps the button at its natural size in the bottom corner; with the
  // default fill alignment the overlay child would stretch across the list. The margins then hold
  // it 16 pixels off the edges.
  add_.set_halign(Gtk::ALIGN_END);
  add_.set_valign(Gtk::ALIGN_END);
  add_.set_margin_end(16);
  add_.set_margin_bottom(16);
  setAccessibleName(add_, "Добавить занятия");
  add_.signal_clicked().connect([this] { showCreateForm(); });
  listDetail_.listOverlay().add_overlay(add_);

  pack_start(listDetail_, true, true);
  // GTK 3 widgets start hidden, so this comes last, once all the children are packed.
  show_all();
}

void ClassesScreen::showCreateForm() {
  // The overlay is looked up at each click, not kept from construction.
  ClassesCreateForm::show(dialog_, context_.container.read(rootNavigatorKeyProvider)->overlay, context_.container);
}

}  // namespace klemvora
