#include "features/tickets/presentation/screens/tickets_screen.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/routing/app_router.h"
#include "app/routing/pushed_pages.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"
#include "features/students/data/student_repository.h"
#include "features/students/presentation/widgets/select_student.h"
#include "features/tickets/presentation/widgets/ticket_create_form.h"
#include "features/tickets/presentation/widgets/ticket_detail_view.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

using namespace std::chrono;

constexpr year_month_day kFirstDay = 2020y / January / 1;

Gtk::Box& iconLabel(const char* iconName, const Glib::ustring& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  return *box;
}

year_month_day today() {
  return year_month_day{floor<days>(dates::toLocal(time_point_cast<microseconds>(system_clock::now())))};
}

year_month_day localDay(dates::Instant instant) { return year_month_day{floor<days>(dates::toLocal(instant))}; }

// The first value of the student's stream, or none; `done` runs once.
Subscription firstStudent(ProviderContainer& container, const std::string& studentId,
                          std::function<void(std::optional<StudentModel>, bool failed)> done) {
  const std::shared_ptr<StudentRepository> repository = container.read(studentRepositoryProvider);
  if (!repository) {
    done(std::nullopt, false);
    return {};
  }
  auto finished = std::make_shared<bool>(false);
  auto once = [finished, done = std::move(done)](std::optional<StudentModel> student, bool failed) {
    if (*finished) return;
    *finished = true;
    done(std::move(student), failed);
  };
  try {
    return repository->watchStudentById(studentId).listen(
        {[once](const std::optional<StudentModel>& student) { once(student, false); },
         [once](std::exception_ptr) { once(std::nullopt, true); }});
  } catch (const std::exception& e) {
    g_warning("looking a student up failed: %s", e.what());
    once(std::nullopt, true);
    return {};
  }
}

}  // namespace

TicketsFilterForm::TicketsFilterForm(ScreenContext context) : context_(context) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>("system-search-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*icon);
  header->pack_start(*icon, false, false);
  header->pack_start(*Gtk::make_managed<Gtk::Label>("Фильтр"), false, false);
  set_label_widget(*header);
  get_style_context()->add_class("kv-card");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);
  setAccessibleName(*this, "Фильтр");

  body_.set_margin_top(12);
  student_.entry().set_editable(false);
  student_.entry().set_activates_default(false);
  setEntryIcon(student_.entry(), "system-search-symbolic", "Выбрать студента");
  student_.entry().signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) {
    pickStudent();
  });
  student_.entry().signal_activate().connect([this] { pickStudent(); });
  student_.entry().signal_button_release_event().connect(
      [this](GdkEventButton* event) {
        if (event->button != 1) return false;
        pickStudent();
        return true;
      },
      false);
  clearStudent_ = std::make_unique<AppIconButton>("edit-clear-symbolic", "Очистить студента");
  clearStudent_->set_valign(Gtk::ALIGN_CENTER);
  clearStudent_->set_no_show_all(true);
  clearStudent_->signal_clicked().connect([this] {
    showStudent(std::nullopt);
    filter().setStudentId(std::nullopt);
    student_.entry().grab_focus();
  });
  student_.addTrailing(*clearStudent_);
  body_.pack_start(student_, false, false);

  for (FormField* field : {&fromEntry_, &toEntry_}) {
    field->entry().set_activates_default(false);
    body_.pack_start(*field, false, false);
  }
  from_ = std::make_unique<TicketDateField>(fromEntry_, true);
  to_ = std::make_unique<TicketDateField>(toEntry_, true);
  from_->onChanged = [this](std::optional<year_month_day> day) {
    filter().setCreatedAtFrom(day ? std::optional(DateTimeNormalization::atStartOfDay(*day)) : std::nullopt);
  };
  to_->onChanged = [this](std::optional<year_month_day> day) {
    filter().setCreatedAtTo(day ? std::optional(DateTimeNormalization::atEndOfDay(*day)) : std::nullopt);
  };

  reset_.add(iconLabel("edit-clear-all-symbolic", "Сбросить фильтры"));
  reset_.get_style_context()->add_class("kv-text-button");
  reset_.set_halign(Gtk::ALIGN_END);
  setAccessibleName(reset_, "Сбросить фильтры");
  reset_.signal_clicked().connect([this] {
    showStudent(std::nullopt);
    filter().reset();
  });
  body_.pack_start(reset_, false, false);
  add(body_);
  // Hidden while collapsed: its controls are no Tab stops then.
  body_.set_no_show_all(true);
  body_.show_all();
  body_.hide();
  property_expanded().signal_changed().connect([this] { body_.set_visible(get_expanded()); });

  const TicketsFilterModel current = context_.container.read(ticketsFilterProvider);
  set_expanded(current.studentId.has_value());
  filterSubscription_ = context_.container.listen(
      ticketsFilterProvider, [this](const TicketsFilterModel& filter) { onFilter(filter); }, {.fireImmediately = true});
}

TicketsFilterForm::~TicketsFilterForm() {
  life_.reset();
  filterSubscription_.cancel();
  lookup_.cancel();
}

void TicketsFilterForm::onFilter(const TicketsFilterModel& filter) {
  const year_month_day now = today();
  from_->show(filter.from ? std::optional(localDay(*filter.from)) : std::nullopt, now, kFirstDay);
  to_->show(filter.to ? std::optional(localDay(*filter.to)) : std::nullopt, now, kFirstDay);
  // The pickers offer no day after today.
  from_->picker().setRange(kFirstDay, now);
  to_->picker().setRange(kFirstDay, now);
  if (!filter.studentId) {
    if (chosen_) showStudent(std::nullopt);
    return;
  }
  if (chosen_ && chosen_->id == *filter.studentId) return;
  // A student put into the filter from elsewhere (a student's link): the
  // card opens and names the student.
  set_expanded(true);
  lookUpStudent(*filter.studentId);
}

void TicketsFilterForm::lookUpStudent(const std::string& studentId) {
  lookup_.cancel();
  lookup_ = firstStudent(context_.container, studentId,
                         [this, alive = life_.token(), studentId](std::optional<StudentModel> student, bool failed) {
                           if (!alive) return;
                           if (failed) {
                             context_.container.read(snackBarServiceProvider)->showError("Не удалось отфильтровать данные");
                             return;
                           }
                           const auto current = context_.container.read(ticketsFilterProvider).studentId;
                           if (student && current == studentId) showStudent(student);
                         });
}

void TicketsFilterForm::showStudent(const std::optional<StudentModel>& student) {
  chosen_ = student;
  student_.entry().set_text(student ? student->fullName() : std::string());
  clearStudent_->set_visible(student.has_value());
  setEntryIcon(student_.entry(), student ? nullptr : "system-search-symbolic", "Выбрать студента");
}

void TicketsFilterForm::pickStudent() {
  if (picker_.shown()) return;
  SelectStudent::show(picker_, context_.container, {.selectedStudent = chosen_, .showBalances = false},
                      [this, alive = life_.token()](const StudentModel& picked) {
                        if (!alive) return;
                        showStudent(picked);
                        filter().setStudentId(picked.id);
                      });
}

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

  add_.add(iconLabel("list-add-symbolic", "Добавить абонемент"));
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
  pages_.set_visible_child(listDetail_);
  if (studentId) applyRouteStudent(*studentId);
}

TicketsScreen::~TicketsScreen() {
  life_.reset();
  lookup_.cancel();
  appBar_.remove(*menuButton_);
}

void TicketsScreen::applyRouteStudent(const std::string& studentId) {
  pages_.set_visible_child(waiting_);
  lookup_ = firstStudent(context_.container, studentId,
                         [this, alive = life_.token(), studentId](std::optional<StudentModel> student, bool) {
                           if (!alive) return;
                           pages_.set_visible_child(listDetail_);
                           // Not found: the list stays as it was, the location keeps its parameter.
                           if (!student) return;
                           runAfterNextFrame(life_.token(), [this, studentId] {
                             TicketsFilter& filter = context_.container.notifier(ticketsFilterProvider);
                             filter.reset();
                             filter.setStudentId(studentId);
                             dropRouteParameters();
                           });
                         });
}

void TicketsScreen::applyRoute(const std::optional<std::string>& studentId,
                               const std::optional<std::string>& ticketId) {
  if (ticketId) {
    runAfterNextFrame(life_.token(), [this, id = *ticketId] {
      dropRouteParameters();
      listDetail_.openRecord(id);
    });
  }
  if (studentId) applyRouteStudent(*studentId);
}

void TicketsScreen::dropRouteParameters() {
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  const std::string bare = organizationLocation(orgId, "tickets");
  if (context_.router.location().uri() != bare) context_.router.replace(bare);
}

}  // namespace klemvora
