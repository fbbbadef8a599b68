/*
 * Builds the collapsible card that explains the Excel file the import expects. The constructor
 * fills a vertical body from top to bottom with labels made by three small helpers, then puts it
 * under an expander whose header is an icon and a title. The texts are fixed strings: the limits
 * and formats they name are not read from the import code, so a change there has to be repeated
 * here by hand.
 */
#include "features/students/presentation/widgets/import_students_instruction.h"

#include <initializer_list>

namespace klemvora {
namespace {

// Makes one wrapped, left-aligned label and leaves it to the box it is packed into. The text is
// read as Pango markup, so callers must escape it first; plain and rule do that.
Gtk::Label& line(const Glib::ustring& text, const char* styleClass = nullptr, int indent = 0) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_margin_start(indent);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

// A rule: its label in the small title style, directly followed by its text.
Gtk::Label& rule(const char* title, const char* text) {
  // Only the title is bold. Nothing is put between the two parts, so the text brings its own
  // punctuation and space, as in ": текст от 1 до 100 символов.".
  return line("<b>" + Glib::Markup::escape_text(title) + "</b>" + Glib::Markup::escape_text(text));
}

Glib::ustring plain(const char* text) { return Glib::Markup::escape_text(text); }

}  // namespace

ImportStudentsInstruction::ImportStudentsInstruction() {
  get_style_context()->add_class("kv-import-instruction");
  set_shadow_type(Gtk::SHADOW_NONE);
  auto* icon = Gtk::make_managed<Gtk::Image>("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
  auto* title = Gtk::make_managed<Gtk::Label>("Инструкция");
  title->get_style_context()->add_class("kv-import-title-small");
  header_.pack_start(*icon, false, false);
  header_.pack_start(*title, false, false);
  // A widget in place of a plain label text lets the expander's header carry the icon beside the
  // title.
  expander_.set_label_widget(header_);
  expander_.set_expanded(false);

  body_.set_margin_top(12);
  for (const char* text : {"Приложение поддерживает загрузку студентов из файла Excel (файл с расширением .xlsx).",
                           "За раз можно импортировать не более 5000 студентов.",
                           "Строку с заголовками к столбцам добавлять не нужно, отправляйте только чистые данные.",
                           "1 строка — 1 студент."}) {
    body_.pack_start(line(plain(text)), false, false);
  }
  Gtk::Label& columns = line(plain("Список столбцов в файле"), "kv-import-title-medium");
  columns.set_margin_top(12);
  body_.pack_start(columns, false, false);
  // After the five personal columns, A to E, come five pairs of a phone and its comment. Phone n
  // stands 2 × (n − 1) columns after F, so phone 3 is in J and its comment in K.
  for (const char* text : {"• A — Имя", "• B — Отчество", "• C — Фамилия", "• D — Пол", "• E — Дата рождения",
                           "• F — Номер телефона 1", "• G — Комментарий к номеру 1", "• H — Номер телефона 2",
                           "• I — Комментарий к номеру 2", "• J — Номер телефона 3", "• K — Комментарий к номеру 3",
                           "• L — Номер телефона 4", "• M — Комментарий к номеру 4", "• N — Номер телефона 5",
                           "• O — Комментарий к номеру 5"}) {
    body_.pack_start(line(plain(text)), false, false);
  }
  Gtk::Label& format = line(plain("Формат данных"), "kv-import-title-medium");
  format.set_margin_top(12);
  body_.pack_start(format, false, false);
  body_.pack_start(rule("Обязательный столбец", ": A (Имя), остальные можно оставить пустыми."), false, false);
  body_.pack_start(rule("Фамилия имя и отчество", ": текст от 1 до 100 символов."), false, false);
  body_.pack_start(
      rule("Пол", ". Программа распознает следующие форматы (без кавычек, регистр не важен):"), false, false);
  for (const char* text : {"• буква («м», «ж», «м.», «ж.»)", "• текст («мужской», «женский», «муж», «жен», «муж.», «жен.»)",
                           "• цифра (0 — не задан, 1 — мужской, 2 — женский)"}) {
    // The 16 pixel indent sets these examples under the rule they belong to; nullptr keeps the
    // default style.
    body_.pack_start(line(plain(text), nullptr, 16), false, false);
  }
  body_.pack_start(rule("Формат даты рождения",
                        ": ДД.ММ.ГГГГ, ДД.ММ.ГГ (российские форматы) или ГГГГ-ММ-ДД (международный ISO 8601)."),
                   false, false);
  body_.pack_start(
      rule("Номер телефона", ": от 3 до 30 цифр, так же допустимы скобки, дефисы, пробелы и знак плюса."), false,
      false);
  body_.pack_start(rule("Комментарий к номеру",
                        ": Текст не более 100 символов. Комментарий к незаполненному номеру будет проигнорирован."),
                   false, false);
  Gtk::Label& duplicates = line(plain(
      "Программа не проверяет данные на уникальность и не удаляет дубликаты. Если вы отправляете файл с дубликатами, "
      "то они будут импортированы в систему. Если вы отправите студентов, которые уже есть в системе, то они будут "
      "добавлены еще раз."));
  duplicates.set_margin_top(12);
  body_.pack_start(duplicates, false, false);
  expander_.add(body_);
  add(expander_);
  // Marks the whole tree as shown; the body still stays out of sight until the expander is opened.
  show_all();
}

}  // namespace klemvora
