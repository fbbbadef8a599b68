#include "features/classes/presentation/screens/classes_screen.h"

#include <utility>

#include "app/routing/app_router.h"
#include "app/routing/pushed_pages.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/classes/presentation/controllers/selected_class_id.h"
#include "features/classes/presentation/widgets/class_detail_view.h"
#include "features/classes/presentation/widgets/classes_create_form.h"
#include "features/classes/presentation/widgets/classes_list_widget.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"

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
                        return *Gtk::make_managed<ClassDetailView>(context, id, std::move(list));
                      },
                      .placeholder = "Выберите занятие, чтобы увидеть детали",
                      .emptyText = kNoClassesText,
                      .detailTitle = "Занятие"}),
      menuButton_(std::make_unique<AppMenuButton>()) {
  get_style_context()->add_class("kv-page");
  setAccessibleName(*this, "Расписание занятий");
  appBar_.get_style_context()->add_class("kv-page-header");
  title_.set_text("Расписание занятий");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_margin_start(12);
  title_.set_margin_top(12);
  title_.set_margin_bottom(12);
  title_.get_style_context()->add_class("kv-page-title");
  appBar_.pack_start(*menuButton_, false, false);
  appBar_.pack_start(title_, true, true);
  listDetail_.listTop().pack_start(appBar_, false, false);
  listDetail_.listTop().pack_start(filter_, false, false);

  auto* label = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  label->pack_start(*image, false, false);
  label->pack_start(*Gtk::make_managed<Gtk::Label>("Добавить занятия"), false, false);
  add_.add(*label);
  add_.get_style_context()->add_class("kv-filled-button");
  add_.get_style_context()->add_class("kv-fab");
  add_.set_halign(Gtk::ALIGN_END);
  add_.set_valign(Gtk::ALIGN_END);
  add_.set_margin_end(16);
  add_.set_margin_bottom(16);
  setAccessibleName(add_, "Добавить занятия");
  add_.signal_clicked().connect([this] { showCreateForm(); });
  listDetail_.listOverlay().add_overlay(add_);

  pack_start(listDetail_, true, true);
  show_all();
}

ClassesScreen::~ClassesScreen() { appBar_.remove(*menuButton_); }

void ClassesScreen::showCreateForm() {
  ClassesCreateForm::show(dialog_, context_.container.read(rootNavigatorKeyProvider)->overlay, context_.container);
}

}  // namespace klemvora
