#include "features/ticket_templates/presentation/widgets/ticket_template_detail_view.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/page_header.h"
#include "features/ticket_templates/presentation/controllers/ticket_templates_controller.h"
#include "features/ticket_templates/presentation/widgets/ticket_template_form_dialog.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

Gtk::Label& centred(const Glib::ustring& text, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_vexpand(true);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

Gtk::Button& iconButton(const char* iconName, const Glib::ustring& text, const char* styleClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON);
  markDecorative(*icon);
  box->pack_start(*icon, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*box);
  button->get_style_context()->add_class(styleClass);
  setAccessibleName(*button, text);
  return *button;
}

Glib::ustring amountText(const TicketTemplateModel& model) {
  return model.amount < 1 ? Glib::ustring("Не ограничено") : Glib::ustring(std::to_string(model.amount));
}

Glib::ustring termText(const TicketTemplateModel& model) {
  if (model.limitValue < 1) return "Не ограничен";
  return std::to_string(model.limitValue) + " " + model.limitFormatText();
}

}  // namespace

TicketTemplateDetailView::TicketTemplateDetailView(ProviderContainer& container, std::string templateId,
                                                   ListDetailContext list)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      templateId_(std::move(templateId)),
      list_(std::move(list)),
      column_(CenteredColumn::detailsPadding()) {
  get_style_context()->add_class("kv-page");
  header_ = Gtk::make_managed<PageHeader>("", list_.back);
  pack_start(*header_, false, false);
  content_.set_margin_top(8);
  content_.set_margin_bottom(24);
  column_.add(content_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  setAccessibleName(scroller_, "Карточка шаблона");
  scroller_.add(column_);
  pack_start(scroller_, true, true);
  show_all();
  stream_ = container_.listen(
      ticketTemplateStreamProvider(templateId_),
      [this](const AsyncValue<std::optional<TicketTemplateModel>>& value) {
        value_ = value;
        scheduleRebuild();
      },
      {.fireImmediately = true});
  rebuild();
}

TicketTemplateDetailView::~TicketTemplateDetailView() {
  life_.reset();
  stream_.cancel();
}

void TicketTemplateDetailView::scheduleRebuild() {
  // Later: a change may come from a button of the content being replaced.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  runSoon(life_.token(), [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

void TicketTemplateDetailView::rebuild() {
  for (Gtk::Widget* child : content_.get_children()) content_.remove(*child);
  delete_ = nullptr;
  edit_ = nullptr;
  if (value_.hasError()) {
    header_->titleLabel().set_text("");
    content_.pack_start(centred("Ошибка базы данных", "kv-error-text"), true, true, 48);
  } else if (!value_.hasValue()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(32, 32);
    spinner->start();
    content_.pack_start(*spinner, false, false, 48);
  } else if (!value_.value()) {
    header_->titleLabel().set_text("");
    content_.pack_start(centred("Шаблон не найден или был удален"), true, true, 48);
  } else {
    showTemplate(*value_.value());
  }
  content_.show_all();
}

void TicketTemplateDetailView::showTemplate(const TicketTemplateModel& model) {
  header_->titleLabel().set_text(model.name);
  setAccessibleName(*this, model.name);
  const std::vector<std::pair<Glib::ustring, Glib::ustring>> rows = {
      {"UUID", model.id},
      {"Название", model.name},
      {"Описание", model.description.empty() ? Glib::ustring("Не задано") : Glib::ustring(model.description)},
      {"Стоимость", model.priceText()},
      {"Максимальное количество посещений", amountText(model)},
      {"Срок действия", termText(model)},
      {"Статус шаблона", model.status == kTicketTemplateActive ? "активен" : "скрыт"},
      {"Добавлен", model.createdAtRu()},
  };
  auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    tiles->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                          .title = rows[i].first,
                          .subtitle = rows[i].second,
                          .isFirst = i == 0,
                          .isLast = i + 1 == rows.size()}),
                      false, false);
  }
  content_.pack_start(*tiles, false, false);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  delete_ = &iconButton("user-trash-symbolic", "Удалить", "kv-text-button");
  delete_->get_style_context()->add_class("kv-danger");
  edit_ = &iconButton("document-edit-symbolic", "Редактировать", "kv-filled-button");
  delete_->signal_clicked().connect([this, model] { confirmDelete(model); });
  // The sheet edits the template as shown now.
  edit_->signal_clicked().connect([this, model] { TicketTemplateFormDialog::show(dialog_, container_, model); });
  buttons->pack_start(*delete_, false, false);
  buttons->pack_start(*edit_, false, false);
  content_.pack_start(*buttons, false, false);
}

void TicketTemplateDetailView::confirmDelete(const TicketTemplateModel& model) {
  const Glib::ustring title = "Удалить шаблон?";
  auto question = std::make_unique<ConfirmDialog>(title, "Шаблон абонемента «" + model.name + "» будет удален.",
                                                  "Удалить");
  // The focus starts on "Отмена", so Enter right away deletes nothing.
  Gtk::Button* cancel = &question->cancelButton();
  ConfirmDialog& shown = dialog_.show(container_.read(rootNavigatorKeyProvider)->overlay, std::move(question),
                                      // Only Escape or "Отмена" dismiss it, not a stray click.
                                      {.title = title, .dismissal = {.onEscape = true}, .initialFocus = cancel});
  shown.cancelButton().signal_clicked().connect([this] { dialog_.close(); });
  shown.confirmButton().signal_clicked().connect([this, model] {
    // Closed first: a deletion takes this view out of the list's pane.
    dialog_.close();
    deleteTemplate(model);
  });
}

void TicketTemplateDetailView::deleteTemplate(const TicketTemplateModel& model) {
  const bool deleted = container_.notifier(ticketTemplatesControllerProvider).deleteTemplate(model.id);
  auto snackBar = container_.read(snackBarServiceProvider);
  if (!deleted) {
    snackBar->showError(kTicketTemplateDeleteFailedToast);
    return;
  }
  snackBar->showSuccess(kTicketTemplateDeletedToast);
  // The selection clears beside the list; a page of its own closes.
  if (list_.deleted) list_.deleted(model.id);
}

}  // namespace klemvora
