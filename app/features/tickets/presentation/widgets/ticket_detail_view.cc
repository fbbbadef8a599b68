/*
 * Shows one ticket with its students and visited classes, fed by three providers. The ticket
 * itself arrives in showRecord, while students and visits are cached in members and drawn later by
 * rebuildParts. The two parts are drawn together because the look of the visits depends on the
 * number of students. Each part keeps its own expanded flag, which outlives the widgets it is
 * drawn with. Steps that would destroy the widget being clicked are put off with later.
 */
#include "features/tickets/presentation/widgets/ticket_detail_view.h"

#include <utility>
#include <vector>

#include "app/routing/app_router.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "features/tickets/presentation/controllers/ticket_providers.h"
#include "features/tickets/presentation/controllers/tickets_controller.h"
#include "features/tickets/presentation/widgets/ticket_update_form.h"

namespace klemvora {
namespace {

// Rows shown before "Показать всех".
constexpr std::size_t kCollapsedRows = 3;

// The label is managed, so the caller has to pack it into a container, which then owns it.
Gtk::Label& centred(const Glib::ustring& text, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

// Already turning when returned; it goes away when the next rebuild empties the part that holds
// it.
Gtk::Widget& spinner() {
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(32, 32);
  spinner->start();
  return *spinner;
}

// "Свернуть" or the label that shows every row, at the right under the rows.
Gtk::Button& toggleButton(bool expanded, const Glib::ustring& showAll) {
  Gtk::Button& button = expanded
                             ? RecordDetailFrame::actionButton("go-up-symbolic", "Свернуть", "kv-text-button")
                             : RecordDetailFrame::actionButton("go-down-symbolic", showAll, "kv-text-button");
  button.set_halign(Gtk::ALIGN_END);
  return button;
}

// A visited class of a shared ticket: its start and number of visitors, and
// their names once opened.
Gtk::Widget& sharedVisitCard(const TicketAttendedClass& visit, bool isFirst, bool isLast) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  card->get_style_context()->add_class("kv-tile");
  card->get_style_context()->add_class("kv-visit-card");
  // A single card is both first and last and gets both classes.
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
  // The same two strings serve the labels and the accessible name below, so the two cannot drift
  // apart.
  for (const std::string& line : {start, count}) {
    auto* label = Gtk::make_managed<Gtk::Label>(line);
    label->set_xalign(0);
    label->get_style_context()->add_class("kv-tile-subtitle");
    texts->pack_start(*label, false, false);
  }
  expander->set_label_widget(*texts);
  // The expander's label is a box of several labels, so it is given one spoken name by hand.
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

// The base is built before context_, so it takes the container from the parameter. The id is moved
// into the base, which is why the body asks recordId() for it.
TicketDetailView::TicketDetailView(ScreenContext context, std::string ticketId, ListDetailContext list)
    : RecordDetailView(context.container, std::move(ticketId), std::move(list),
                       {.name = "Карточка абонемента",
                        .failedText = "Ошибка загрузки",
                        .notFoundText = "Абонемент не найден",
                        .notFoundTitled = true,
                        .stateTop = 48,
                        .alwaysScrollable = true,
                        // Room under the visits at the end of the view.
                        .bottomRoom = 104}),
      context_(context) {
  // Both parts are added before the listeners start, since those fire at once and ask for a
  // rebuild.
  addPart(studentsPart_);
  addPart(visitsPart_);
  ProviderContainer& container = context_.container;
  studentsStream_ = container.listen(
      ticketStudentsProvider(recordId()),
      [this](const AsyncValue<std::vector<StudentModel>>& value) {
        // Stores the whole async value, with its loading or error state, because the rebuild
        // chooses between spinner, error text and rows from it.
        students_ = value;
        schedulePartsRebuild();
      },
      {.fireImmediately = true});
  visitsStream_ = container.listen(
      ticketAttendedClassesProvider(recordId()),
      [this](const AsyncValue<std::vector<TicketAttendedClass>>& value) {
        visits_ = value;
        schedulePartsRebuild();
      },
      {.fireImmediately = true});
  // Comes last, so that the parts and both caches are in place when the ticket is shown.
  watch(ticketProvider(recordId()));
}

// Both callbacks hold a plain pointer to this view, so they are stopped before its members go.
TicketDetailView::~TicketDetailView() {
  studentsStream_.cancel();
  visitsStream_.cancel();
}

void TicketDetailView::rebuildParts() {
  rebuildStudents();
  rebuildVisits();
}

void TicketDetailView::showRecord(const TicketModel& ticket) {
  setTitle(ticket.name);
  // An open edit sheet follows the ticket too.
  if (auto* form = dialog().get<TicketUpdateForm>()) form->setTicket(ticket);
  // The notice stands above the data, which is shown for a deleted ticket as well.
  if (ticket.isDeleted) {
    content().pack_start(*Gtk::make_managed<InlineBanner>("Абонемент удален.", InlineBannerColor::error), false,
                         false);
  }
  // The word for an inclusive end is added just when there is a last date; otherwise the text of
  // lastDateRu stands alone.
  content().pack_start(
      rowGroup({
          {"UUID абонемента", ticket.id},
          {"Название", ticket.name},
          {"Стоимость", ticket.priceText()},
          {"Оплачено деньгами", std::to_string(ticket.paidMoney)},
          {"Оплачено бонусами", std::to_string(ticket.paidBonuses)},
          {"Срок действия абонемента",
           "с " + ticket.startDateRu() + " по " + ticket.lastDateRu() + (ticket.lastDate ? " (включительно)" : "")},
          {"Максимальное количество посещений", ticket.totalAmountText()},
          {"Добавлен", ticket.createdAtRu()},
      }),
      false, false);
  auto& remove = deleteAction([this] {
    confirmDelete({.title = "Удалить абонемент?",
                   .text = "Обратите внимание, что будет удален только сам абонемент, но все транзакции и посещения "
                           "занятий останутся.",
                   .remove = [&container = context_.container, id = recordId()] {
                     // Works with the container and a copy of the id instead of the view, so the
                     // deletion does not need the view to be alive. The container has to be.
                     return container.notifier(ticketsControllerProvider).softDelete(id);
                   },
                   .deletedToast = kTicketDeletedToast,
                   .failedToast = kTicketDeleteFailedToast});
  });
  // Copies the ticket, since the parameter is a reference that may not last until the click. A
  // newer ticket comes with a new button and its own copy.
  auto& edit = editAction([this, ticket] { TicketUpdateForm::show(dialog(), context_.container, ticket); });
  content().pack_start(actionRow({&remove, &edit}), false, false);
}

// Draws one of three states from the cache. The error is tested first, so it wins even when an
// older value is still there.
void TicketDetailView::rebuildStudents() {
  for (Gtk::Widget* child : studentsPart_.get_children()) studentsPart_.remove(*child);
  // The old button left with the other children; the pointer stays null unless this rebuild makes
  // a new one.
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
    // With 3 students all rows appear and there is no button. With 4, the collapsed list shows 3
    // rows and the button offers all 4; expanded, it shows 4.
    const std::size_t shown =
        studentsExpanded_ || students.size() <= kCollapsedRows ? students.size() : kCollapsedRows;
    std::vector<RecordRow> rows;
    for (std::size_t i = 0; i < shown; ++i) {
      // The id is copied because students_ can be replaced while the row is still on screen.
      rows.push_back({students[i].fullName(), "", [this, id = students[i].id] { openStudent(id); }});
    }
    studentsPart_.pack_start(rowGroup(rows), false, false);
    // Tests the full number, not the rows shown, so an expanded list keeps its button for
    // collapsing.
    if (students.size() > kCollapsedRows) {
      studentsToggle_ =
          &toggleButton(studentsExpanded_, "Показать всех (" + std::to_string(students.size()) + ")");
      studentsToggle_->signal_clicked().connect([this] {
        studentsExpanded_ = !studentsExpanded_;
        // The rebuild removes the very button whose click is being handled, so it waits until the
        // handler is done.
        later(*this, [this] {
          rebuildStudents();
          // Gives the focus to the new button, so a keyboard user can toggle again. It is null
          // when the list has meanwhile shrunk to 3 or fewer, or failed to load.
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
    // Two or more students make the visits cards that name the visitors; one student needs just
    // rows. While the students are loading or have failed, rows are used, and rebuildParts
    // switches to cards once several students are known.
    const bool shared = students_.hasValue() && !students_.hasError() && students_.value().size() > 1;
    const std::size_t shown = visitsExpanded_ || visits.size() <= kCollapsedRows ? visits.size() : kCollapsedRows;
    if (shared) {
      auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      // The last card is the last one shown, not the last visit: of 5 visits collapsed to 3, the
      // card at index 2 closes the group.
      for (std::size_t i = 0; i < shown; ++i) cards->pack_start(sharedVisitCard(visits[i], i == 0, i + 1 == shown), false, false);
      visitsPart_.pack_start(*cards, false, false);
    } else {
      std::vector<RecordRow> rows;
      for (std::size_t i = 0; i < shown; ++i) {
        // Unlike a student's row, this one is given no action.
        rows.push_back({visits[i].className,
                        "Начало: " + visits[i].classStartAtDateRu() + " в " + visits[i].classStartAtTimeRu()});
      }
      visitsPart_.pack_start(rowGroup(rows), false, false);
    }
    if (visits.size() > kCollapsedRows) {
      visitsToggle_ = &toggleButton(visitsExpanded_, "Показать все (" + std::to_string(visits.size()) + ")");
      visitsToggle_->signal_clicked().connect([this] {
        visitsExpanded_ = !visitsExpanded_;
        later(*this, [this] {
          // Redraws just this part, since the toggle changes nothing in the students part.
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
  // Read at the click, so the link uses the organization current at that moment.
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  // Encoding keeps the id a single query value: an id "a&b" becomes "a%26b" instead of starting a
  // second parameter.
  const std::string location = organizationLocation(orgId, "students") + "?studentId=" + percentEncode(studentId);
  // A go, not a push: the students pages replace the tickets pages.
  later(*this, [&router = context_.router, location] { router.go(location); });
}

}  // namespace klemvora
