/*
 * Builds the templates page: a header and a status filter above a paged list with its detail, and
 * an add button laid over the list. A choice of status goes through chooseStatus to the
 * controller, and the controller's state comes back through showStatus, so the button follows the
 * filter the list really has. The constructor subscribes to that state last, when the widgets the
 * callback touches are in place. Adding a template is left to the form dialog, which calls the
 * controller itself.
 */
#include "features/ticket_templates/presentation/screens/ticket_templates_screen.h"

#include <string>
#include <utility>

#include "app/routing/pushed_pages.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/filter_card.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"
#include "features/ticket_templates/presentation/widgets/ticket_template_detail_view.h"
#include "features/ticket_templates/presentation/widgets/ticket_template_form_dialog.h"

namespace klemvora {
namespace {

// One table serves both directions: it fills the choice button in this order and turns a chosen id
// back into its status.
constexpr std::pair<TicketStatusFilter, const char*> kStatuses[] = {
    {TicketStatusFilter::all, "Все"},
    {TicketStatusFilter::active, "Активен"},
    {TicketStatusFilter::hidden, "Скрыт"},
};

// The choice button works with string ids, so a status is named by the decimal text of its enum
// number. The id is never parsed back, just compared with the ids of the table.
std::string statusId(TicketStatusFilter status) { return std::to_string(static_cast<int>(status)); }

}  // namespace

TicketTemplatesScreen::TicketTemplatesScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      listDetail_(context.container, context.container.read(pushedPagesProvider),
                  ListDetail::Config{
                      .list = &ticketTemplatesControllerProvider,
                      .selection = &selectedTicketTemplateIdProvider,
                      .idOf = [](const TicketTemplateModel& model) { return model.id; },
                      .titleOf = [](const TicketTemplateModel& model) { return Glib::ustring(model.name); },
                      .subtitleOf =
                          [](const TicketTemplateModel& model) {
                            return Glib::ustring(model.status == kTicketTemplateActive ? "активен" : "скрыт");
                          },
                      .makeDetail = [&container = context.container](const std::string& id,
                                                                     ListDetailContext list) -> Gtk::Widget& {
                        // A managed widget is deleted by the GTK container it is put into, so the
                        // reference returned here hands over no ownership.
                        return *Gtk::make_managed<TicketTemplateDetailView>(container, id, std::move(list));
                      },
                      .placeholder = "Выберите шаблон, чтобы увидеть детали",
                      .emptyText = "Шаблоны не найдены",
                      .detailTitle = "Шаблон",
                      .failedText = kTicketTemplatesLoadErrorMessage}),
      menuButton_(std::make_unique<AppMenuButton>()) {
  get_style_context()->add_class("kv-page");
  setAccessibleName(*this, "Шаблоны абонементов");
  appBar_.get_style_context()->add_class("kv-page-header");
  title_.set_text("Шаблоны абонементов");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_margin_start(12);
  title_.set_margin_top(12);
  title_.set_margin_bottom(12);
  title_.get_style_context()->add_class("kv-page-title");
  appBar_.pack_start(*menuButton_, false, false);
  appBar_.pack_start(title_, true, true);
  listDetail_.listTop().pack_start(appBar_, false, false);
  buildFilter();

  add_.add(iconWithText("list-add-symbolic", "Добавить шаблон"));
  add_.get_style_context()->add_class("kv-filled-button");
  add_.get_style_context()->add_class("kv-fab");
  add_.set_halign(Gtk::ALIGN_END);
  add_.set_valign(Gtk::ALIGN_END);
  add_.set_margin_end(16);
  add_.set_margin_bottom(16);
  setAccessibleName(add_, "Добавить шаблон");
  // The empty optional makes the dialog start with default values and create a template on saving.
  add_.signal_clicked().connect(
      [this] { TicketTemplateFormDialog::show(dialog_, context_.container, std::nullopt); });
  listDetail_.listOverlay().add_overlay(add_);

  pack_start(listDetail_, true, true);
  show_all();
  // With fireImmediately the current state arrives during this call, so the filter shows the
  // list's status from the start and not just after the next change.
  state_ = context_.container.listen(
      ticketTemplatesControllerProvider, [this](const TicketTemplatesState& state) { showStatus(state); },
      {.fireImmediately = true});
}

TicketTemplatesScreen::~TicketTemplatesScreen() {
  // The callback holds this and touches status_, so it is cut off before any member is destroyed.
  state_.cancel();
  // The button belongs to menuButton_ and not to the bar, so it is taken out of the bar before its
  // owner deletes it.
  appBar_.remove(*menuButton_);
}

void TicketTemplatesScreen::buildFilter() {
  filter_.addRow(fieldCaption("Статус шаблона"));
  for (const auto& [status, text] : kStatuses) status_.append(statusId(status), text);
  // Set before the handler is connected, so this first choice cannot reach the controller and
  // start a load.
  status_.setActiveId(statusId(TicketStatusFilter::all));
  status_.signalChanged().connect([this] {
    for (const auto& [status, text] : kStatuses) {
      if (statusId(status) == status_.activeId()) chooseStatus(status);
    }
  });
  filter_.addRow(status_);
  // Also when "Все" is already chosen: it loads the list again.
  filter_.signalReset().connect([this] {
    status_.setActiveId(statusId(TicketStatusFilter::all));
    chooseStatus(TicketStatusFilter::all);
  });
  listDetail_.listTop().pack_start(filter_, false, false);
}

void TicketTemplatesScreen::chooseStatus(TicketStatusFilter status) {
  context_.container.notifier(ticketTemplatesControllerProvider).updateFilter(status);
}

void TicketTemplatesScreen::showStatus(const TicketTemplatesState& state) {
  // A list started again (another database) starts with every status.
  const std::string id = statusId(state.filter.status);
  // A choice made on the button comes back here as a state with the same id. The comparison leaves
  // the button alone then, so it is set only when the two differ.
  if (status_.activeId() != id) status_.setActiveId(id);
}

}  // namespace klemvora
