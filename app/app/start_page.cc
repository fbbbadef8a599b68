/*
 * Builds one page in two forms: a spinner with a line of text, or an error icon with a title and
 * text. Both constructors first call build(), which lays out the same four children but shows only
 * the text and the column. Each constructor then shows the other parts its form needs and adds the
 * class that the colour rules select on.
 */
#include "app/start_page.h"

#include "core/theme/app_theme.h"

namespace klemvora {

namespace {

// Passed to AppTheme as a function, not as finished text, so the colours come from the scheme it
// is called with.
std::string stylesheet(const ColorScheme& s) {
  return ".kv-start-title { font-size: 1.6em; font-weight: bold; }\n"
         ".kv-start-error .kv-start-icon { color: " + s.error.css() + "; }\n"
         ".kv-start-text { font-size: 1.05em; }\n"
         ".kv-start-waiting .kv-start-text { color: " + s.onSurfaceVariant.css() + "; }\n";
}

}  // namespace

StartPage::StartPage(const std::string& text) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  build();
  spinner_.set_size_request(32, 32);
  spinner_.start();
  spinner_.show();
  text_.set_text(text);
  get_style_context()->add_class("kv-start-waiting");
}

StartPage::StartPage(const StartFailure& failure) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  build();
  icon_.set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(48);
  icon_.show();
  title_.set_text(failure.title);
  title_.show();
  // Russian words only: the technical detail goes to standard error.
  text_.set_text(failure.text);
  get_style_context()->add_class("kv-start-error");
}

void StartPage::installStyles() { AppTheme::addStylesheetPart(&stylesheet); }

void StartPage::build() {
  installStyles();
  get_style_context()->add_class("kv-root");
  set_hexpand(true);
  set_vexpand(true);

  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_vexpand(true);
  column_.set_margin_start(32);
  column_.set_margin_end(32);
  column_.set_margin_top(32);
  column_.set_margin_bottom(32);

  icon_.get_style_context()->add_class("kv-start-icon");
  icon_.set_halign(Gtk::ALIGN_START);
  title_.get_style_context()->add_class("kv-start-title");
  for (Gtk::Label* label : {&title_, &text_}) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_xalign(0);
    // A floor under the width: a wrapped label asks for the height it would
    // need at its narrowest, which would stretch the window far below the screen.
    label->set_width_chars(36);
    label->set_max_width_chars(64);
    label->set_selectable(label != &title_);
  }
  text_.get_style_context()->add_class("kv-start-text");
  text_.show();

  // Hidden children take no room in a Gtk::Box, so the parts a form does not use leave no gap.
  column_.pack_start(icon_, Gtk::PACK_SHRINK);
  column_.pack_start(spinner_, Gtk::PACK_SHRINK);
  column_.pack_start(title_, Gtk::PACK_SHRINK);
  column_.pack_start(text_, Gtk::PACK_SHRINK);
  // Only the column is shown here: show_all() would also reveal the parts meant to stay hidden.
  column_.show();
  pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace klemvora
