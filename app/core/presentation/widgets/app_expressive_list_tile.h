#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/theme/palette.h"

namespace klemvora {

// The grouped, rounded list row every list uses. The rows of a group read as
// one rounded block (16 at the group's outer corners, 4 at the joints); a
// selected row is rounded 16 all round in the primary-container colour. A
// row with a tap action reacts to the pointer (pointing hand, hover tint), to
// the keyboard (focusable; Enter or Space taps it; the next Tab goes on to
// its trailing control) and to the accessibility bus (a push button with the
// "click" action); one without does not. A row whose trailing control is the
// row's own control (a switch its tap flips) is one keyboard stop, that
// control: a click anywhere on the row still taps it.
class AppExpressiveListTile : public Gtk::EventBox {
 public:
  struct Params {
    Glib::ustring title{};
    Glib::ustring subtitle{};
    // Shown instead of title / subtitle when given; owned by the caller or managed.
    Gtk::Widget* titleContent = nullptr;
    Gtk::Widget* subtitleContent = nullptr;
    Gtk::Widget* leading = nullptr;
    Gtk::Widget* trailing = nullptr;
    std::function<void()> onTap{};
    // The trailing control does what the tap does: the row takes no focus of
    // its own, so Tab stops once, on the control, which tells its state.
    bool trailingIsTheControl = false;
    bool selected = false;
    bool isFirst = false;
    bool isLast = false;
    // The background when not selected; the theme's low surface container otherwise.
    std::optional<Rgb> tileColor{};
  };

  explicit AppExpressiveListTile(Params params);

  void setSelected(bool selected);
  void setGroupPosition(bool isFirst, bool isLast);
  [[nodiscard]] bool selected() const { return params_.selected; }
  [[nodiscard]] bool tappable() const { return static_cast<bool>(params_.onTap); }
  // Whether the row itself is a keyboard stop and a button on the bus.
  [[nodiscard]] bool focusable() const { return tappable() && !params_.trailingIsTheControl; }
  // The row's painted surface, which carries the style classes.
  [[nodiscard]] Gtk::Box& surface() { return body_; }

  // Runs the tap action, as a click or Enter would.
  void activateTile();

  // Gives the row's accessible its role, name and description; called when
  // the accessible is made, which is only when something asks for it.
  void describeAccessible(AtkObject* accessible) const;

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  void updateStyle();

  Params params_;
  bool pressed_ = false;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL, 16};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label titleLabel_;
  // Made only for a row with a subtitle text: most rows have none.
  std::unique_ptr<Gtk::Label> subtitleLabel_;
  Glib::RefPtr<Gtk::CssProvider> colorProvider_;
};

}  // namespace klemvora
