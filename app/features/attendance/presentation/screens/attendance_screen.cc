/*
 * Lays out the visits page and decides which provider scope it works in. Ids from the route go
 * through seededScope() into a child container; without ids the outer container serves. The list,
 * the filter card and the dialogs all take the container in scope_, so a filter change or a
 * removal reaches the list on show, while the organization id and the pushed pages are read from
 * the outer context. The destructor ends callbacks and dialogs before the members they use go
 * away.
 */
#include "features/attendance/presentation/screens/attendance_screen.h"

#include <utility>

#include "app/routing/app_router.h"
#include "app/routing/pushed_pages.h"
#include "features/attendance/presentation/widgets/attended_class_detail_view.h"
#include "features/attendance/presentation/widgets/attended_classes_filter_form.h"
#include "features/attendance/presentation/widgets/select_class_form.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"
#include "features/students/domain/student_gender.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

// A child scope with a filter seeded by the address, or none without ids.
std::unique_ptr<ProviderContainer> seededScope(ProviderContainer& parent, const std::optional<std::string>& studentId,
                                               const std::optional<std::string>& classId) {
  // Null tells the constructor to use the parent's container. One id is enough for a child scope;
  // the other criterion then stays unset.
  if (!studentId && !classId) return nullptr;
  return std::make_unique<ProviderContainer>(
      parent, seededAttendedClassesOverrides({.studentId = studentId, .classId = classId}));
}

}  // namespace

// Two lines for each visit, and a third when the student is known, labelled by gender: any value
// other than female gives the masculine word.
Glib::ustring AttendanceScreen::rowSubtitle(const AttendedClassModel& visit) {
  Glib::ustring lines = "Начало занятия: " + visit.classStartAtRu() + "\nАбонемент: " + visit.ticketName;
  if (visit.student) {
    lines += Glib::ustring("\n") + (visit.student->gender == StudentGender::female ? "Студентка" : "Студент") + ": " +
             visit.student->fullName();
  }
  return lines;
}

// The initializers depend on the members' declaration order: own_ must exist before scope_ can
// refer to it, and scope_ before listDetail_ takes its container. Moving these members in the
// header would hand out a container that is not yet set.
AttendanceScreen::AttendanceScreen(ScreenContext context, std::optional<std::string> studentId,
                                   std::optional<std::string> classId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      own_(seededScope(context.container, studentId, classId)),
      context_(context),
      scope_{own_ ? *own_ : context.container, context.router},
      listDetail_(scope_.container, context.container.read(pushedPagesProvider),
                  ListDetail::Config{
                      .list = &attendedClassesControllerProvider,
                      .selection = &selectedAttendedClassIdProvider,
                      .idOf = [](const AttendedClassModel& visit) { return visit.id; },
                      .titleOf = [](const AttendedClassModel& visit) { return Glib::ustring(visit.className); },
                      .subtitleOf = &AttendanceScreen::rowSubtitle,
                      .makeDetail = [scope = scope_](const std::string& id, ListDetailContext list) -> Gtk::Widget& {
                        // Each detail view gets a copy of scope_, so a removal made there goes to
                        // the list of the seeded scope and not to one in the outer container.
                        return *Gtk::make_managed<AttendedClassDetailView>(scope, id, std::move(list));
                      },
                      .placeholder = "Выберите посещение, чтобы увидеть детали",
                      .emptyText = "Посещенные занятия не найдены",
                      .detailTitle = "Посещение занятия"}),
      menuButton_(std::make_unique<AppMenuButton>()) {
  get_style_context()->add_class("kv-page");
  setAccessibleName(*this, "Посещения занятий");
  appBar_.get_style_context()->add_class("kv-page-header");
  title_.set_text("Посещения занятий");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_margin_start(12);
  title_.set_margin_top(12);
  title_.set_margin_bottom(12);
  title_.get_style_context()->add_class("kv-page-title");
  appBar_.pack_start(*menuButton_, false, false);
  appBar_.pack_start(title_, true, true);
  listDetail_.listTop().pack_start(appBar_, false, false);
  // Built over the same container as the list, so the card reads the seeded criteria and its
  // changes restart this list.
  filter_ = std::make_unique<AttendedClassesFilterForm>(scope_.container);
  // The form leaves showing the sheet to the screen, which owns the dialog handle. Only the id of
  // the class chosen so far is passed on.
  filter_->setClassPicker([this](std::optional<ClassModel> chosen, std::function<void(const ClassModel&)> done) {
    ClassPickerSheet::show(dialog_, scope_.container, chosen ? std::optional(chosen->id) : std::nullopt,
                           std::move(done));
  });
  listDetail_.listTop().pack_start(*filter_, false, false);
  filter_->show();

  auto* fabContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* fabIcon = Gtk::make_managed<Gtk::Image>("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  // The button gets its accessible name below, so the icon has nothing to add for a screen reader.
  markDecorative(*fabIcon);
  fabContent->pack_start(*fabIcon, false, false);
  fabContent->pack_start(*Gtk::make_managed<Gtk::Label>("Отметить посетителей"), false, false);
  checkIn_.add(*fabContent);
  checkIn_.get_style_context()->add_class("kv-filled-button");
  checkIn_.get_style_context()->add_class("kv-fab");
  // With the default fill alignment the button would stretch over the whole overlay; aligned to
  // the end on both axes it keeps its own size in the corner.
  checkIn_.set_halign(Gtk::ALIGN_END);
  checkIn_.set_valign(Gtk::ALIGN_END);
  checkIn_.set_margin_end(16);
  checkIn_.set_margin_bottom(16);
  setAccessibleName(checkIn_, "Отметить посетителей");
  // The check-in made from here reloads the list on show.
  checkIn_.signal_clicked().connect([this] { SelectClassForm::show(dialog_, scope_.container); });
  // As an overlay child the button floats above the list and takes no height from it.
  listDetail_.listOverlay().add_overlay(checkIn_);

  pack_start(listDetail_, true, true);
  show_all();
  // Without a child scope there were no ids in the address, so there is nothing to drop.
  if (own_) {
    // The ids were applied; the address drops them so that they are not
    // applied again, and the page (with this scope) stays.
    runAfterNextFrame(life_.token(), [this] {
      // Read when the callback runs, not when the screen is built, so the location names the
      // organization that is current then.
      const std::string orgId = context_.container.read(currentOrgIdProvider);
      context_.router.replace(organizationLocation(orgId, "attendance"));
    });
  }
}

// The order matters. Resetting life_ first turns the pending frame callback into a no-op, and the
// dialog closes while the scope it works in still exists. The filter card and the menu button
// belong to unique_ptrs, not to their GTK parents, so they are taken out of those boxes before the
// members are destroyed.
AttendanceScreen::~AttendanceScreen() {
  life_.reset();
  dialog_.close();
  listDetail_.listTop().remove(*filter_);
  appBar_.remove(*menuButton_);
}

// The query parameters are read each time a page is made. An address with neither of them gives a
// screen that shares the outer container's filter and list.
void registerAttendanceScreens(Screens& screens) {
  screens.pages[routes::kAttendance] = [](const Page& page, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<AttendanceScreen>(
        context, page.match.queryParameter("studentId"), page.match.queryParameter("classId")));
  };
}

}  // namespace klemvora
