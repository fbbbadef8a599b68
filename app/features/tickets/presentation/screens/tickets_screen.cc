/*
 * Builds the tickets page from a filter card, a list with its detail and a button that opens the
 * sale form, and applies the route's parameters to them. Edits in the card go into
 * ticketsFilterProvider, whose changes come back through onFilter, so the fields also follow
 * filters set elsewhere. A student in the route is looked up behind a waiting page, then put into
 * the filter after the next frame. Once a parameter is applied, the location is reduced to the
 * bare tickets page.
 */
#include "features/tickets/presentation/screens/tickets_screen.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/routing/app_router.h"
#include "app/routing/pushed_pages.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/filter_card.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"
#include "features/students/data/student_repository.h"
#include "features/tickets/presentation/widgets/ticket_create_form.h"
#include "features/tickets/presentation/widgets/ticket_detail_view.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

using namespace std::chrono;

// Recovers the picked day from either bound: the end of 5 March, kept in `to`, shows as 5 March
// again.
year_month_day localDay(dates::Instant instant) { return year_month_day{floor<days>(dates::toLocal(instant))}; }

// The first value of the student's stream, or none; `done` runs once.
Subscription firstStudent(ProviderContainer& container, const std::string& studentId,
                          std::function<void(std::optional<StudentModel>, bool failed)> done) {
  const std::shared_ptr<StudentRepository> repository = container.read(studentRepositoryProvider);
  if (!repository) {
    // Here `done` runs before this function returns, so the caller does not hold the subscription
    // yet and must not rely on it inside the callback.
    done(std::nullopt, false);
    return {};
  }
  // The flag is shared because both listeners hold their own copy of `once`. The stream may
  // deliver more values after the first, and these are dropped.
  auto finished = std::make_shared<bool>(false);
  auto once = [finished, done = std::move(done)](std::optional<StudentModel> student, bool failed) {
    if (*finished) return;
    *finished = true;
    done(std::move(student), failed);
  };
  try {
    // The subscription stays open after the first value, so the caller has to keep it and cancel
    // it.
    return repository->watchStudentById(studentId).listen(
        {[once](const std::optional<StudentModel>& student) { once(student, false); },
         [once](std::exception_ptr) { once(std::nullopt, true); }});
  } catch (const std::exception& e) {
    g_warning("looking a student up failed: %s", e.what());
    // A lookup that fails to start is reported like a failing stream. If a value was already
    // delivered, the flag turns this call into nothing.
    once(std::nullopt, true);
    return {};
  }
}

}  // namespace

TicketsFilterForm::TicketsFilterForm(ScreenContext context) : context_(context), student_(context.container) {
  student_.onChanged = [this](const std::optional<StudentModel>& student) {
    filter().setStudentId(student ? std::optional(student->id) : std::nullopt);
  };
  addRow(student_);
  addRow(from_.field());
  addRow(to_.field());
  from_.onChanged = [this](std::optional<year_month_day> day) {
    filter().setCreatedAtFrom(day ? std::optional(DateTimeNormalization::atStartOfDay(*day)) : std::nullopt);
  };
  to_.onChanged = [this](std::optional<year_month_day> day) {
    // The bound is inclusive, so it takes the end of the day; the start would leave out tickets
    // sold during the last chosen day.
    filter().setCreatedAtTo(day ? std::optional(DateTimeNormalization::atEndOfDay(*day)) : std::nullopt);
  };

  signalReset().connect([this] {
    // The picker is emptied first, so onFilter finds it already matching when the reset filter
    // arrives.
    student_.show(std::nullopt);
    filter().reset();
  });

  const TicketsFilterModel current = context_.container.read(ticketsFilterProvider);
  // Decided from the filter as it stands: the card starts open only when a student is set, and
  // dates alone leave it closed.
  setOpen(current.studentId.has_value());
  // Firing at once fills the fields from the current filter, without waiting for its next change.
  filterSubscription_ = context_.container.listen(
      ticketsFilterProvider, [this](const TicketsFilterModel& filter) { onFilter(filter); }, {.fireImmediately = true});
}

// The listener captures this form, so it must end before the form does.
TicketsFilterForm::~TicketsFilterForm() { filterSubscription_.cancel(); }

void TicketsFilterForm::onFilter(const TicketsFilterModel& filter) {
  from_.show(filter.from ? std::optional(localDay(*filter.from)) : std::nullopt);
  to_.show(filter.to ? std::optional(localDay(*filter.to)) : std::nullopt);
  if (!filter.studentId) {
    if (student_.student()) student_.show(std::nullopt);
    return;
  }
  // A student picked in the card comes back here through the filter. The ids match, so there is no
  // second lookup and the card's open state is left alone.
  if (student_.student() && student_.student()->id == *filter.studentId) return;
  // A student put into the filter from elsewhere (a student's link): the
  // card opens and names the student.
  setOpen(true);
  student_.lookUp(*filter.studentId);
}

// The two route values take different paths: the ticket id is handed to the list-detail, which
// reports back once it is applied, while the student id is handled at the end of the constructor,
// when the pages exist.
TicketsScreen::TicketsScreen(ScreenContext context, std::optional<std::string> studentId,
                             std::optional<std::string> ticketId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      listDetail_(context.container, context.container.read(pushedPagesProvider),
                  ListDetail::Config{
                      .list = &ticketsControllerProvider,
                      .selection = &selectedTicketIdProvider,
                      .idOf = [](const TicketModel& ticket) { return ticket.id; },
                      .titleOf = [](const TicketModel& ticket) { return Glib::ustring(ticket.name); },
                      .subtitleOf =
                          [](const TicketModel& ticket) {
                            return Glib::ustring("Действителен с " + ticket.startDateRu() + " по " +
                                                 ticket.lastDateRu() + "\nДобавлен: " + ticket.createdAtRu());
                          },
                      .makeDetail = [context](const std::string& id, ListDetailContext list) -> Gtk::Widget& {
                        // The detail is a managed widget, so the container it is placed in owns
                        // it.
                        return *Gtk::make_managed<TicketDetailView>(context, id, std::move(list));
                      },
                      .placeholder = "Выберите абонемент, чтобы увидеть детали",
                      .emptyText = "Абонементы не найдены",
                      .detailTitle = "Абонемент",
                      .routeRecordId = std::move(ticketId),
                      .routeRecordApplied = [this] { dropRouteParameters(); }}),
      menuButton_(std::make_unique<AppMenuButton>()),
      filter_(context) {
  get_style_context()->add_class("kv-page");
  setAccessibleName(*this, "Абонементы");
  appBar_.get_style_context()->add_class("kv-page-header");
  title_.set_text("Абонементы");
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

  add_.add(iconWithText("list-add-symbolic", "Добавить абонемент"));
  add_.get_style_context()->add_class("kv-filled-button");
  add_.get_style_context()->add_class("kv-fab");
  add_.set_halign(Gtk::ALIGN_END);
  add_.set_valign(Gtk::ALIGN_END);
  add_.set_margin_end(16);
  add_.set_margin_bottom(16);
  setAccessibleName(add_, "Добавить абонемент");
  add_.signal_clicked().connect([this] { TicketCreateForm::show(dialog_, context_.container); });
  listDetail_.listOverlay().add_overlay(add_);

  waiting_.set_size_request(32, 32);
  waiting_.set_halign(Gtk::ALIGN_CENTER);
  waiting_.set_valign(Gtk::ALIGN_CENTER);
  waiting_.start();
  pages_.add(waiting_, "waiting");
  pages_.add(listDetail_, "main");
  pack_start(pages_, true, true);
  show_all();
  // Comes after show_all because a GTK stack switches only to a visible child. Without it the
  // waiting page, added first, would be in front.
  pages_.set_visible_child(listDetail_);
  if (studentId) applyRouteStudent(*studentId);
}

TicketsScreen::~TicketsScreen() {
  // The life token goes first, so a lookup result or frame callback that still arrives finds the
  // screen gone and does not touch its widgets.
  life_.reset();
  lookup_.cancel();
  // The button belongs to menuButton_ and not to the bar, so it is taken out while both still
  // exist.
  appBar_.remove(*menuButton_);
}

void TicketsScreen::applyRouteStudent(const std::string& studentId) {
  pages_.set_visible_child(waiting_);
  lookup_ = firstStudent(context_.container, studentId,
                         [this, alive = life_.token(), studentId](std::optional<StudentModel> student, bool) {
                           if (!alive) return;
                           // Runs before the result is checked, so an unknown student or a failed
                           // lookup also brings the list back and the spinner never stays.
                           pages_.set_visible_child(listDetail_);
                           // Not found: the list stays as it was, the location keeps its parameter.
                           if (!student) return;
                           // The list page is put in front first and the filter changes a frame
                           // later. The token is passed again because the screen may close in
                           // between.
                           runAfterNextFrame(life_.token(), [this, studentId] {
                             TicketsFilter& filter = context_.container.notifier(ticketsFilterProvider);
                             // Clears the dates as well: a link to a student shows all of that
                             // student's tickets, not just those within an earlier period.
                             filter.reset();
                             filter.setStudentId(studentId);
                             dropRouteParameters();
                           });
                         });
}

void TicketsScreen::applyRoute(const std::optional<std::string>& studentId,
                               const std::optional<std::string>& ticketId) {
  if (ticketId) {
    // The id is copied into the callback, since the caller's reference may be gone by the next
    // frame.
    runAfterNextFrame(life_.token(), [this, id = *ticketId] {
      dropRouteParameters();
      listDetail_.openRecord(id);
    });
  }
  // With both parameters present, both are applied. The student's id was passed on before the
  // location is cleared, so the order of the callbacks loses nothing.
  if (studentId) applyRouteStudent(*studentId);
}

void TicketsScreen::dropRouteParameters() {
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  const std::string bare = organizationLocation(orgId, "tickets");
  // The comparison skips a needless replacement when another callback has already cleared the
  // location. The bare location carries no parameters, so applyRoute does nothing if it is called
  // for it.
  if (context_.router.location().uri() != bare) context_.router.replace(bare);
}

}  // namespace klemvora
