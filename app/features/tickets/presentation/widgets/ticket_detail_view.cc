#include "features/tickets/presentation/widgets/ticket_detail_view.h"

#include <exception>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_breakpoints.h"
#include "core/theme/window_width.h"
#include "features/tickets/presentation/controllers/ticket_providers.h"
#include "features/tickets/presentation/controllers/tickets_controller.h"
#include "features/tickets/presentation/widgets/ticket_update_form.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

// Rows shown before "Показать всех".
constexpr std::size_t kCollapsedRows = 3;

Gtk::Label& centred(const Glib::ustring& text, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

Gtk::Widget& spinner() {
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(32, 32);
  spinner->start();
  return *spinner;
}

Gtk::Label& heading(const Glib::ustring& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("kv-section-heading");
  return *label;
}

Gtk::Button& iconButton(const char* iconName, const Glib::ustring& text, const char* styleClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*box);
  button->get_style_context()->add_class(styleClass);
  setAccessibleName(*button, text);
  return *button;
}

Gtk::Widget& forwardArrow() {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(16);
  markDecorative(*image);
  return *image;
}

// "Свернуть" or the label that shows every row, at the right under the rows.
Gtk::Button& toggleButton(bool expanded, const Glib::ustring& showAll) {
  Gtk::Button& button = expanded ? iconButton("go-up-symbolic", "Свернуть", "kv-text-button")
                                 : iconButton("go-down-symbolic", showAll, "kv-text-button");
  button.set_halign(Gtk::ALIGN_END);
  return button;
}

// A visited class of a shared ticket: its start and number of visitors, and
// their names once opened.
Gtk::Widget& sharedVisitCard(const TicketAttendedClass& visit, bool isFirst, bool isLast) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  card->get_style_context()->add_class("kv-tile");
  card->get_style_context()->add_class("kv-visit-card");
  if (isFirst) card->get_style_context()->add_class("kv-tile-first");
  if (isLast) card->get_style_context()->add_class("kv-tile-last");
  auto* expander = Gtk::make_managed<Gtk::Expander>();
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>(visit.className);
  title->set_xalign(0);
  title->get_style_context()->add_class("kv-tile-title");
  texts->pack_start(*title, false, false);
  const std::string start = "Начало: " + visit.classStartAtDateRu() + " в " + visit.classStartAtTimeRu();
  const std::string count = "Посетителей по абонементу: " + std::to_string(visit.students.size());
  for (const std::string& line : {start, count}) {
    auto* label = Gtk::make_managed<Gtk::Label>(line);
    label->set_xalign(0);
    label->get_style_context()->add_class("kv-tile-subtitle");
    texts->pack_start(*label, false, false);
  }
  expander->set_label_widget(*texts);
  setAccessibleName(*expander, visit.className + ", " + start + ", " + count);
  auto* visitors = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  visitors->set_margin_top(8);
  for (const TicketAttendedClassStudent& student : visit.students) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_BUTTON);
    icon->set_pixel_size(20);
    markDecorative(*icon);
    row->pack_start(*icon, false, false);
    auto* name = Gtk::make_managed<Gtk::Label>(student.fullName());
    name->set_xalign(0);
    row->pack_start(*name, false, false);
    visitors->pack_start(*row, false, false);
  }
  expander->add(*visitors);
  card->pack_start(*expander, false, false);
  return *card;
}

}  // namespace

TicketDeleteDialog::TicketDeleteDialog()
    : FormScaffold("Удалить абонемент?"),
      cancel_((addText("Обратите внимание, что будет удален только сам абонемент, но все транзакции и посещения "
                       "занятий останутся."),
               addAction("Отмена", ActionStyle::text))),
      delete_(addProgressAction("Удалить", ActionStyle::danger)) {
  set_size_request(420, -1);
}

void TicketDeleteDialog::setDeleting(bool deleting) {
  deleting_ = deleting;
  cancel_.set_sensitive(!deleting);
  delete_.set_sensitive(!deleting);
  delete_.setBusy(deleting);
}

TicketDetailView::TicketDetailView(ScreenContext context, std::string ticketId, ListDetailContext list)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      ticketId_(std::move(ticketId)),
      list_(std::move(list)),
      column_(CenteredColumn::detailsPadding()) {
  get_style_context()->add_class("kv-page");
  header_ = Gtk::make_managed<PageHeader>("", list_.back);
  pack_start(*header_, false, false);
  content_.set_margin_top(8);
  // Room under the visits at the end of the view.
  content_.set_margin_bottom(104);
  content_.pack_start(ticketPart_, false, false);
  content_.pack_start(studentsPart_, false, false);
  content_.pack_start(visitsPart_, false, false);
  column_.add(content_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller_.set_vexpand(true);
  setAccessibleName(scroller_, "Карточка абонемента");
  scroller_.add(column_);
  pack_start(scroller_, true, true);
  show_all();
  ProviderContainer& container = context_.container;
  ticketStream_ = container.listen(
      ticketProvider(ticketId_),
      [this](const AsyncValue<std::optional<TicketModel>>& value) {
        ticket_ = value;
        if (auto* form = dialog_.get<TicketUpdateForm>(); form != nullptr && value.hasValue() && value.value()) {
          form->setTicket(*value.value());
        }
        scheduleRebuild();
      },
      {.fireImmediately = true});
  studentsStream_ = container.listen(
      ticketStudentsProvider(ticketId_),
      [this](const AsyncValue<std::vector<StudentModel>>& value) {
        students_ = value;
        scheduleRebuild();
      },
      {.fireImmediately = true});
  visitsStream_ = container.listen(
      ticketAttendedClassesProvider(ticketId_),
      [this](const AsyncValue<std::vector<TicketAttendedClass>>& value) {
        visits_ = value;
        scheduleRebuild();
      },
      {.fireImmediately = true});
  rebuild();
}

TicketDetailView::~TicketDetailView() {
  life_.reset();
  ticketStream_.cancel();
  studentsStream_.cancel();
  visitsStream_.cancel();
}

void TicketDetailView::scheduleRebuild() {
  // Later, once for a burst: a change may come from a button being replaced.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  runSoon(life_.token(), [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

void TicketDetailView::rebuild() {
  rebuildTicket();
  rebuildStudents();
  rebuildVisits();
}

std::vector<std::string> TicketDetailView::figureTexts() const {
  std::vector<std::string> texts;
  for (const auto& [label, value] : figures_) texts.push_back(label + ": " + value);
  return texts;
}

void TicketDetailView::rebuildTicket() {
  for (Gtk::Widget* child : ticketPart_.get_children()) ticketPart_.remove(*child);
  delete_ = nullptr;
  edit_ = nullptr;
  figures_.clear();
  if (ticket_.hasError()) {
    header_->titleLabel().set_text("");
    ticketPart_.pack_start(centred("Ошибка загрузки", "kv-error-text"), false, false, 48);
  } else if (!ticket_.hasValue()) {
    ticketPart_.pack_start(spinner(), false, false, 48);
  } else if (!ticket_.value()) {
    header_->titleLabel().set_text("Абонемент не найден");
    ticketPart_.pack_start(centred("Абонемент не найден"), false, false, 48);
  } else {
    const TicketModel& ticket = *ticket_.value();
    header_->titleLabel().set_text(ticket.name);
    setAccessibleName(*this, ticket.name);
    if (ticket.isDeleted) {
      ticketPart_.pack_start(*Gtk::make_managed<InlineBanner>("Абонемент удален.", InlineBannerColor::error), false,
                             false);
    }
    figures_ = {
        {"UUID абонемента", ticket.id},
        {"Название", ticket.name},
        {"Стоимость", ticket.priceText()},
        {"Оплачено деньгами", std::to_string(ticket.paidMoney)},
        {"Оплачено бонусами", std::to_string(ticket.paidBonuses)},
        {"Срок действия абонемента",
         "с " + ticket.startDateRu() + " по " + ticket.lastDateRu() + (ticket.lastDate ? " (включительно)" : "")},
        {"Максимальное количество посещений", ticket.totalAmountText()},
        {"Добавлен", ticket.createdAtRu()},
    };
    auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    for (std::size_t i = 0; i < figures_.size(); ++i) {
      tiles->pack_start(*Gtk::make_managed<AppExpressiveListTile>(
                            AppExpressiveListTile::Params{.title = figures_[i].first,
                                                          .subtitle = figures_[i].second,
                                                          .isFirst = i == 0,
                                                          .isLast = i + 1 == figures_.size()}),
                        false, false);
    }
    ticketPart_.pack_start(*tiles, false, false);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons->set_halign(Gtk::ALIGN_END);
    delete_ = &iconButton("user-trash-symbolic", "Удалить", "kv-text-button");
    delete_->get_style_context()->add_class("kv-danger");
    edit_ = &iconButton("document-edit-symbolic", "Редактировать", "kv-filled-button");
    delete_->signal_clicked().connect([this, ticket] { confirmDelete(ticket); });
    edit_->signal_clicked().connect([this, ticket] { TicketUpdateForm::show(dialog_, context_.container, ticket); });
    buttons->pack_start(*delete_, false, false);
    buttons->pack_start(*edit_, false, false);
    ticketPart_.pack_start(*buttons, false, false);
  }
  ticketPart_.show_all();
}

void TicketDetailView::rebuildStudents() {
  for (Gtk::Widget* child : studentsPart_.get_children()) studentsPart_.remove(*child);
  studentsToggle_ = nullptr;
  if (students_.hasError()) {
    studentsPart_.pack_start(centred("Ошибка загрузки студентов", "kv-error-text"), false, false, 16);
  } else if (!students_.hasValue()) {
    studentsPart_.pack_start(spinner(), false, false, 16);
  } else {
    const auto& students = students_.value();
    studentsPart_.pack_start(heading("Студенты по абонементу (" + std::to_string(students.size()) + ")"), false,
                             false, 4);
    if (students.empty()) studentsPart_.pack_start(centred("Студенты не найдены"), false, false, 8);
    const std::size_t shown =
        studentsExpanded_ || students.size() <= kCollapsedRows ? students.size() : kCollapsedRows;
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    for (std::size_t i = 0; i < shown; ++i) {
      rows->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                           .title = students[i].fullName(),
                           .trailing = &forwardArrow(),
                           .onTap = [this, id = students[i].id] { openStudent(id); },
                           .isFirst = i == 0,
                           .isLast = i + 1 == shown}),
                       false, false);
    }
    studentsPart_.pack_start(*rows, false, false);
    if (students.size() > kCollapsedRows) {
      studentsToggle_ =
          &toggleButton(studentsExpanded_, "Показать всех (" + std::to_string(students.size()) + ")");
      studentsToggle_->signal_clicked().connect([this] {
        studentsExpanded_ = !studentsExpanded_;
        later(*this, [this] {
          rebuildStudents();
          if (studentsToggle_ != nullptr) studentsToggle_->grab_focus();
        });
      });
      studentsPart_.pack_start(*studentsToggle_, false, false);
    }
  }
  studentsPart_.show_all();
}

void TicketDetailView::rebuildVisits() {
  for (Gtk::Widget* child : visitsPart_.get_children()) visitsPart_.remove(*child);
  visitsToggle_ = nullptr;
  if (visits_.hasError()) {
    visitsPart_.pack_start(centred("Ошибка загрузки посещений", "kv-error-text"), false, false, 16);
  } else if (!visits_.hasValue()) {
    visitsPart_.pack_start(spinner(), false, false, 16);
  } else {
    const auto& visits = visits_.value();
    visitsPart_.pack_start(
        heading("Посещенные занятия по абонементу (" + std::to_string(visits.size()) + ")"), false, false, 4);
    if (visits.empty()) visitsPart_.pack_start(centred("Посещения не найдены"), false, false, 8);
    const bool shared = students_.hasValue() && !students_.hasError() && students_.value().size() > 1;
    const std::size_t shown = visitsExpanded_ || visits.size() <= kCollapsedRows ? visits.size() : kCollapsedRows;
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, shared ? 2 : 0);
    for (std::size_t i = 0; i < shown; ++i) {
      const TicketAttendedClass& visit = visits[i];
      if (shared) {
        rows->pack_start(sharedVisitCard(visit, i == 0, i + 1 == shown), false, false);
      } else {
        rows->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                             .title = visit.className,
                             .subtitle = "Начало: " + visit.classStartAtDateRu() + " в " + visit.classStartAtTimeRu(),
                             .isFirst = i == 0,
                             .isLast = i + 1 == shown}),
                         false, false);
      }
    }
    visitsPart_.pack_start(*rows, false, false);
    if (visits.size() > kCollapsedRows) {
      visitsToggle_ = &toggleButton(visitsExpanded_, "Показать все (" + std::to_string(visits.size()) + ")");
      visitsToggle_->signal_clicked().connect([this] {
        visitsExpanded_ = !visitsExpanded_;
        later(*this, [this] {
          rebuildVisits();
          if (visitsToggle_ != nullptr) visitsToggle_->grab_focus();
        });
      });
      visitsPart_.pack_start(*visitsToggle_, false, false);
    }
  }
  visitsPart_.show_all();
}

void TicketDetailView::openStudent(const std::string& studentId) {
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  const std::string location = organizationLocation(orgId, "students") + "?studentId=" + percentEncode(studentId);
  // A go, not a push: the students pages replace the tickets pages.
  later(*this, [&router = context_.router, location] { router.go(location); });
}

void TicketDetailView::confirmDelete(const TicketModel& ticket) {
  auto dialog = std::make_unique<TicketDeleteDialog>();
  TicketDeleteDialog* built = dialog.get();
  dialog_.show(context_.container.read(rootNavigatorKeyProvider)->overlay, std::move(dialog),
               {.title = built->title(),
                // Never by a click outside; Escape only while nothing runs.
                .dismissal = {.onEscape = true,
                              .dismiss =
                                  [this] {
                                    auto* shown = dialog_.get<TicketDeleteDialog>();
                                    if (shown != nullptr && !shown->deleting()) dialog_.close();
                                  }},
                .initialFocus = &built->cancelButton()});
  built->cancelButton().signal_clicked().connect([this] { dialog_.close(); });
  built->deleteButton().signal_clicked().connect([this, built, id = ticket.id] {
    if (built->deleting()) return;
    built->setDeleting(true);
    deleteTicket(id);
  });
}

void TicketDetailView::deleteTicket(const std::string& id) {
  ProviderContainer& container = context_.container;
  auto snackBar = container.read(snackBarServiceProvider);
  const AliveToken alive = life_.token();
  bool deleted = false;
  try {
    deleted = container.notifier(ticketsControllerProvider).softDelete(id);
  } catch (const std::exception& e) {
    g_warning("deleting a ticket failed: %s", e.what());
  }
  if (!alive) {
    (deleted ? snackBar->showSuccess(kTicketDeletedToast) : snackBar->showError(kTicketDeleteFailedToast));
    return;
  }
  dialog_.close();
  if (!deleted) {
    snackBar->showError(kTicketDeleteFailedToast);
    return;
  }
  snackBar->showSuccess(kTicketDeletedToast);
  // The list pane clears its selection; a pushed page of the ticket closes.
  if (list_.deleted) list_.deleted(id);
}

}  // namespace klemvora
