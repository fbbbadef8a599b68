#pragma once

#include <gtkmm.h>

#include <string>

namespace klemvora {

enum class InlineBannerColor { primary, secondary, tertiary, error };

// "InlineBannerColor.primary" and so on.
[[nodiscard]] std::string toString(InlineBannerColor color);

// A coloured notice card placed inside a page ("Занятие удалено."): the
// message on the container colour of its role, 16 of inner space all round.
class InlineBanner : public Gtk::Box {
 public:
  InlineBanner(const Glib::ustring& message, InlineBannerColor color);

  void setMessage(const Glib::ustring& message);
  [[nodiscard]] Glib::ustring message() const { return label_.get_text(); }
  [[nodiscard]] InlineBannerColor color() const { return color_; }

 private:
  InlineBannerColor color_;
  Gtk::Label label_;
};

}  // namespace klemvora
