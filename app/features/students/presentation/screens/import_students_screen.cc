/*
 * Draws the page that imports students from an Excel workbook: instruction, file button, errors,
 * preview and outcome. The two import controllers hold the data; the page listens to both and
 * answers a burst of changes with one deferred rebuild(). Clicks go the other way: chooseFile()
 * starts a pick, and startImport() passes the parsed rows to the commit controller. rebuild()
 * empties the state box and fills it again from the controllers, so a pointer to a widget inside
 * it lasts only until the next rebuild.
 */
#include "features/students/presentation/screens/import_students_screen.h"

#include <string>

#include "app/routing/app_router.h"
#include "core/presentation/gtk_file_dialogs.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/theme/app_theme.h"
#include "core/utils/date_extensions.h"
#include "platform/scheduling.h"
#include "features/students/domain/student_import_parser.h"
#include "features/students/presentation/widgets/import_students_instruction.h"

namespace klemvora {
namespace {

constexpr const char* kImportFailedToast = "Не удалось импортировать студентов";

// Built from the given scheme, so the same rules can be produced for another set of colours.
std::string stylesheet(const ColorScheme& s) {
  return ".kv-import-instruction { border: 1px solid " + s.outlineVariant.css() +
         "; border-radius: 12px; padding: 12px 16px; }\n"
         ".kv-import-title-small { font-weight: 500; }\n"
         ".kv-import-title-medium { font-weight: 500; font-size: 1.1em; }\n"
         ".kv-import-error-summary { color: " + s.error.css() + "; }\n"
         ".kv-import-error-tile, .kv-import-error-tile label { color: " + s.onErrorContainer.css() + "; }\n";
}

// Takes Pango markup, not plain text: names, file messages and other outside text must go through
// escaped() or labelled() first, or a "&" or "<" in them would break the markup. The label is
// managed, so the container it is packed into owns it.
Gtk::Label& textLine(const Glib::ustring& markup, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(markup);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // Breaks inside a word when the word alone is wider than the line, so a long value cannot push
  // the page wider.
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

Glib::ustring escaped(const std::string& text) { return Glib::Markup::escape_text(text); }

// "• Label: value", the label in the small title style.
Glib::ustring labelled(const std::string& label, const std::string& value) {
  return "<b>" + escaped(label) + "</b>: " + escaped(value);
}

Gtk::Box& lines(const std::vector<Glib::ustring>& markups) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  for (const Glib::ustring& m : markups) box->pack_start(textLine(m), false, false);
  return *box;
}

// Missing optional fields still get a line with a placeholder, so the user sees that the workbook
// left them out.
Gtk::Widget& sampleTile(const ParsedStudentImportRow& row, bool isFirst, bool isLast) {
  std::vector<Glib::ustring> items = {
      labelled("• Имя", row.firstName),
      labelled("• Отчество", row.middleName.value_or("Не указано")),
      labelled("• Фамилия", row.lastName.value_or("Не указана")),
      labelled("• Пол", std::string(row.gender.label())),
      labelled("• Дата рождения", row.birthday ? DateTimeFormatter::rusDateOnly(*row.birthday)
                                              : std::string("Не указана")),
  };
  // Phones count from 1, and a comment carries the number of its phone: with two phones and a
  // comment on the second, the lines are phone 1, phone 2 and comment 2.
  for (std::size_t k = 0; k < row.phones.size(); ++k) {
    items.push_back(labelled("• Номер телефона " + std::to_string(k + 1), row.phones[k].number));
    if (!row.phones[k].comment.empty()) {
      items.push_back(labelled("• Комментарий к номеру " + std::to_string(k + 1), row.phones[k].comment));
    }
  }
  return *Gtk::make_managed<AppExpressiveListTile>(
      AppExpressiveListTile::Params{.titleContent = &lines(items), .isFirst = isFirst, .isLast = isLast});
}

Gtk::Widget& errorTile(const ExcelImportRowError& error, bool isFirst, bool isLast) {
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // Row 12 gives the heading "Строка №12"; row 0 gives the heading for a file error.
  content->pack_start(textLine("<b>" + escaped(error.rowNumber > 0 ? "Строка №" + std::to_string(error.rowNumber)
                                                                    : std::string("Ошибка файла")) +
                               "</b>"),
                      false, false);
  for (const ExcelImportFieldError& field : error.fieldErrors) {
    // A file error has no real column, so its message stands alone, without the label.
    content->pack_start(textLine(error.rowNumber > 0 ? labelled("• " + field.column, field.message)
                                                     : escaped(field.message)),
                        false, false);
  }
  auto* tile = Gtk::make_managed<AppExpressiveListTile>(
      AppExpressiveListTile::Params{.titleContent = content,
                                    .isFirst = isFirst,
                                    .isLast = isLast,
                                    .tileColor = AppTheme::scheme(AppTheme::current()).errorContainer});
  // The class gives the tile's labels the colour meant to be read on the error container
  // background.
  tile->surface().get_style_context()->add_class("kv-import-error-tile");
  return *tile;
}

Gtk::Widget& spinner() {
  auto* s = Gtk::make_managed<Gtk::Spinner>();
  s->set_size_request(32, 32);
  s->set_halign(Gtk::ALIGN_CENTER);
  // A GTK spinner stands still until it is started.
  s->start();
  return *s;
}

// Serves both the file button, which is changed in place on each rebuild, and the import button,
// which is made anew.
void setButton(Gtk::Button& button, const char* label, const char* icon, bool filled) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(label), false, false);
  // The file button lies outside the box that rebuild() shows, so its new content has to be shown
  // here.
  box->show_all();
  // A button holds a single child, so the old content must leave before the new one is added.
  if (button.get_child() != nullptr) button.remove();
  button.add(*box);
  auto style = button.get_style_context();
  // The file button switches between the two looks, so the class of the other look is taken off
  // first.
  style->remove_class(filled ? "kv-tonal" : "kv-filled-button");
  style->add_class(filled ? "kv-filled-button" : "kv-tonal");
  button.set_tooltip_text(label);
}

}  // namespace

ImportStudentsScreen::ImportStudentsScreen(ScreenContext context)
    : OrganizationPage("Импорт студентов из Excel"),
      context_(context),
      column_(CenteredColumn::detailsPadding()),
      instruction_(std::make_unique<ImportStudentsInstruction>()) {
  AppTheme::addStylesheetPart(&stylesheet);
  content_.set_margin_top(8);
  // Free space at the end keeps the last block clear of the bottom edge.
  content_.set_margin_bottom(104);
  content_.pack_start(*instruction_, false, false);
  fileButton_.set_halign(Gtk::ALIGN_START);
  fileButton_.signal_clicked().connect([this] { chooseFile(); });
  content_.pack_start(fileButton_, false, false);
  content_.pack_start(state_, false, false);
  column_.add(content_);
  // The page never scrolls sideways, so its content has to fit the width, which is why text lines
  // wrap.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  scroller_.add(column_);
  body().pack_start(scroller_, true, true);
  scroller_.show_all();
  parseSubscription_ = context_.container.listen(
      importStudentsParseControllerProvider, [this](const ImportStudentsParseState&) { scheduleRebuild(); });
  commitSubscription_ = context_.container.listen(
      importStudentsCommitControllerProvider, [this](const ImportStudentsCommitState&) { scheduleRebuild(); });
  // Draws the present state at once, without waiting for a change to be reported.
  rebuild();
}

void ImportStudentsScreen::scheduleRebuild() {
  // Later, and once for a burst of changes: a change may come from a click
  // on a button that the rebuild takes away.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  runSoon(life_.token(), [this] {
    // Cleared before rebuilding, so a change raised during the rebuild can schedule another one.
    rebuildPending_ = false;
    rebuild();
  });
}

// The listeners capture this page, so they are ended before its members are destroyed.
ImportStudentsScreen::~ImportStudentsScreen() {
  parseSubscription_.cancel();
  commitSubscription_.cancel();
}

// Covers reading and saving but not an open file dialog, which chooseFile() checks for itself.
bool ImportStudentsScreen::busy() const {
  return context_.container.read(importStudentsParseControllerProvider).isLoading ||
         context_.container.read(importStudentsCommitControllerProvider).isLoading();
}

void ImportStudentsScreen::chooseFile() {
  const ImportStudentsParseState& parsed = context_.container.read(importStudentsParseControllerProvider);
  // The button is disabled by a rebuild that comes later than the state change, so a click in
  // between is stopped here.
  if (parsed.isPickingFile || busy()) return;
  // The outcome of the former file must go before a new one is read; otherwise addPreview() would
  // show the old saved or failed banner for the new rows.
  if (parsed.fileName) context_.container.notifier(importStudentsCommitControllerProvider).reset();
  context_.container.notifier(importStudentsParseControllerProvider)
      .pickAndParseFile(context_.container.read(fileDialogsProvider));
}

void ImportStudentsScreen::startImport() {
  // A copy: the parse state keeps its rows, so the page can still list them after a failed save.
  std::vector<ParsedStudentImportRow> rows = context_.container.read(importStudentsParseControllerProvider).validRows;
  std::shared_ptr<SnackBarService> snackBar = context_.container.read(snackBarServiceProvider);
  context_.container.notifier(importStudentsCommitControllerProvider)
      .commit(std::move(rows))
      .then([alive = life_.token(), snackBar](const Result<std::optional<std::int64_t>>& result) {
        if (!alive) return;
        // commit() turns a failed or refused save into none, so a good result without a count is
        // also a failure. A count of 0 would still be a value and show no toast.
        if (!result.ok() || !result.value()) snackBar->showError(kImportFailedToast);
      });
}

void ImportStudentsScreen::rebuild() {
  const ImportStudentsParseState& parsed = context_.container.read(importStudentsParseControllerProvider);
  const ImportStudentsCommitState& commit = context_.container.read(importStudentsCommitControllerProvider);
  const bool isBusy = parsed.isLoading || commit.isLoading();

  if (parsed.fileName) {
    setButton(fileButton_, "Выбрать другой файл", "view-refresh-symbolic", false);
  } else {
    setButton(fileButton_, "Выбрать файл", "folder-open-symbolic", true);
  }
  fileButton_.set_sensitive(!parsed.isPickingFile && !isBusy);

  // Points at a child of the state box, so it is cleared before the children are destroyed.
  importButton_ = nullptr;
  for (Gtk::Widget* child : state_.get_children()) state_.remove(*child);  // managed: destroyed here

  if (parsed.fileName) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*Gtk::make_managed<Gtk::Image>("text-x-generic-symbolic", Gtk::ICON_SIZE_BUTTON), false, false);
    auto* name = Gtk::make_managed<Gtk::Label>(*parsed.fileName);
    // Cut at the edge, without an ellipsis.
    name->set_ellipsize(Pango::ELLIPSIZE_NONE);
    name->set_xalign(0);
    name->set_size_request(1, -1);
    name->set_hexpand(true);
    row->pack_start(*name, true, true);
    state_.pack_start(*row, false, false);
  }
  addErrors(parsed);
  // A single error blocks the whole import, even when other rows are valid. During a save the
  // preview and its button give way to the spinner, so the import cannot be clicked twice.
  if (parsed.errors.empty() && !parsed.validRows.empty() && !commit.isLoading()) addPreview(parsed, commit);
  if (isBusy) state_.pack_start(spinner(), false, false);
  // New GTK 3 widgets start hidden, so the refilled box must be shown again.
  state_.show_all();
}

void ImportStudentsScreen::addErrors(const ImportStudentsParseState& parsed) {
  if (parsed.errors.empty()) return;
  // The list holds either row errors or one file error, so the first entry tells which. Row counts
  // mean nothing for a file that could not be read.
  if (parsed.errors.front().rowNumber > 0) {
    std::vector<Glib::ustring> summary = {
        escaped("Строк с ошибками: " + std::to_string(parsed.totalErrorRowsCount)),
        escaped("Всего ошибок: " + std::to_string(parsed.totalErrorsCount))};
    // The totals count every bad row while the list is cut short: with 25 bad rows the summary
    // says 25 and ten tiles follow. The 10 in the text is written out, so it has to change
    // together with the constant.
    if (parsed.totalErrorRowsCount > static_cast<std::int64_t>(kStudentImportShownErrorRows)) {
      summary.push_back(escaped("Показаны первые 10 строк с ошибками:"));
    }
    Gtk::Box& box = lines(summary);
    for (Gtk::Widget* label : box.get_children()) label->get_style_context()->add_class("kv-import-error-summary");
    state_.pack_start(box, false, false);
  }
  auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  for (std::size_t i = 0; i < parsed.errors.size(); ++i) {
    // A lone error is both first and last.
    tiles->pack_start(errorTile(parsed.errors[i], i == 0, i + 1 == parsed.errors.size()), false, false);
  }
  state_.pack_start(*tiles, false, false);
}

void ImportStudentsScreen::addPreview(const ImportStudentsParseState& parsed, const ImportStudentsCommitState& commit) {
  // Idle also has a value, an empty optional, so the inner check is what tells a finished save
  // from one not yet started.
  const bool saved = commit.hasValue() && commit.value().has_value();
  if (!saved) {
    std::vector<Glib::ustring> heading = {
        escaped("Будет импортировано студентов: " + std::to_string(parsed.validRows.size()))};
    // With three rows or fewer the tiles are the whole list, so they are not announced as a
    // sample.
    if (parsed.validRows.size() > 3) heading.push_back(escaped("Пример первых 3-х записей:"));
    state_.pack_start(lines(heading), false, false);
    auto* samples = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    // With 5 rows, tiles 0 to 2 are shown and tile 2 is the last, since 2 + 1 equals 3; with 2
    // rows, tile 1 is.
    const std::size_t shown = std::min<std::size_t>(3, parsed.validRows.size());
    for (std::size_t i = 0; i < shown; ++i) samples->pack_start(sampleTile(parsed.validRows[i], i == 0, i + 1 == shown), false, false);
    state_.pack_start(*samples, false, false);
  }
  if (saved) {
    state_.pack_start(*Gtk::make_managed<InlineBanner>("Импортировано студентов: " + std::to_string(*commit.value()),
                                                       InlineBannerColor::primary),
                      false, false);
  } else if (commit.hasError()) {
    // No import button follows a failed save; choosing a file again resets the commit state and
    // brings it back once rows are read without errors.
    state_.pack_start(*Gtk::make_managed<InlineBanner>("Не удалось сохранить данные", InlineBannerColor::error), false,
                      false);
  } else {
    auto* button = Gtk::make_managed<Gtk::Button>();
    setButton(*button, "Импортировать", "object-select-symbolic", true);
    button->set_halign(Gtk::ALIGN_START);
    button->signal_clicked().connect([this] { startImport(); });
    // Valid until the next rebuild, which clears it along with the button.
    importButton_ = button;
    state_.pack_start(*button, false, false);
  }
}

}  // namespace klemvora
