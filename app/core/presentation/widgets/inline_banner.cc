/*
 * Draws a notice whose colours come from the stylesheet through a class built from the role's
 * name. The role is fixed at construction, while setMessage may change the text at any time.
 */
#include "core/presentation/widgets/inline_banner.h"

namespace klemvora {
namespace {

const char* nameOf(InlineBannerColor color) {
  switch (color) {
    case InlineBannerColor::primary: return "primary";
    case InlineBannerColor::secondary: return "secondary";
    case InlineBannerColor::tertiary: return "tertiary";
    case InlineBannerColor::error: return "error";
  }
  // Reached only by a value outside the enumerators.
  return "primary";
}

}  // namespace

std::string toString(InlineBannerColor color) { return std::string("InlineBannerColor.") + nameOf(color); }

InlineBanner::InlineBanner(const Glib::ustring& message, InlineBannerColor color)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), color_(color) {
  auto context = get_style_context();
  context->add_class("kv-banner");
  // For example "kv-banner-error"; the names returned by nameOf have to match the stylesheet's
  // selectors.
  context->add_class(std::string("kv-banner-") + nameOf(color));
  label_.set_line_wrap(true);
  label_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label_.set_xalign(0.0f);
  label_.set_selectable(false);
  pack_start(label_, true, true);
  label_.show();
  setMessage(message);
}

void InlineBanner::setMessage(const Glib::ustring& message) {
  label_.set_text(message);
  // The box has no text of its own to be named by, so the name follows each new message.
  if (auto accessible = get_accessible()) accessible->set_name(message);
}

}  // namespace klemvora
