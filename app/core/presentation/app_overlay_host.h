#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace klemvora {

// How a toast is coloured: by the theme's primary (success), error or
// inverse-surface roles, or a neutral dark box when no colours are given.
enum class ToastStyle { success, error, inverse, neutral };

// Where a dialog of the dialog layer sits: centred, or as a bottom sheet.
enum class DialogPlacement { center, bottom };

// How a dialog can be dismissed besides its own buttons. `dismiss` runs from
// an idle callback, never inside the event that asked for it, and only while
// the dialog is still shown; it usually calls closeDialog.
struct DialogDismissal {
  bool onEscape = false;
  bool onClickOutside = false;
  std::function<void()> dismiss = {};
};

// How a dialog of the dialog layer is shown. Screens use DialogHandle
// (core/presentation/dialog_layer.h), which fills these in.
struct DialogOptions {
  // The dialog's name on the accessibility bus (its title).
  Glib::ustring title = {};
  DialogPlacement placement = DialogPlacement::center;
  DialogDismissal dismissal = {};
  // Takes the focus when the dialog opens; else the dialog's first field
  // (shown and enabled); else `defaultWidget` (when shown); else the first control in
  // Tab order.
  Gtk::Widget* initialFocus = nullptr;
  // Pressed by Enter in any one-line field of the dialog that takes typing
  // (as in a GTK dialog): the host makes those fields activate the default.
  // A focused button still takes Enter itself, and a picker's read-only
  // field opens its picker.
  Gtk::Widget* defaultWidget = nullptr;
  // Gets the focus back when the dialog closes; by default the control that
  // had it when the dialog opened. When that is gone, the page's first control.
  Gtk::Widget* opener = nullptr;
};

// The root widget of the window, in three layers from bottom to top:
//   1. the page content (the router's pages);
//   2. dialogs and bottom sheets, each over a scrim that keeps the pointer
//      and the keyboard away from the page below;
//   3. toasts, at the bottom centre, above every dialog.
// Dialogs and sheets are layers of this widget rather than windows of their
// own, so a toast shown from a dialog is drawn above it and outlives it.
class AppOverlayHost : public Gtk::Overlay {
 public:
  // A reference that does not keep the host alive: a toast shown after the
  // host is gone is dropped.
  using Handle = std::weak_ptr<AppOverlayHost*>;

  // Starts the wait after which a toast leaves; the connection cancels it.
  // By default a main-loop timeout; tests pass a clock of their own.
  using ToastTimer = std::function<sigc::connection(std::chrono::milliseconds, std::function<void()>)>;

  explicit AppOverlayHost(std::chrono::milliseconds toastDuration = std::chrono::seconds(4), ToastTimer timer = {});
  ~AppOverlayHost() override;
  AppOverlayHost(const AppOverlayHost&) = delete;
  AppOverlayHost& operator=(const AppOverlayHost&) = delete;

  [[nodiscard]] Handle handle() const { return self_; }

  // The page layer. `page` is owned by the caller, or managed.
  void setContent(Gtk::Widget& page);
  [[nodiscard]] Gtk::Widget* content() const { return content_; }

  // Shows `dialog` above the page and earlier dialogs, modal for the
  // pointer, the keyboard and the accessibility bus: the focus moves into it
  // and stays there, and everything below is insensitive until the last
  // dialog closes. `dialog` is owned by the caller (keep it alive until
  // closeDialog) or managed (it is destroyed on closeDialog).
  void showDialog(Gtk::Widget& dialog, DialogOptions options);
  void showDialog(Gtk::Widget& dialog, DialogPlacement placement = DialogPlacement::center,
                  DialogDismissal dismissal = {});
  // Removes `dialog` from the dialog layer and gives the focus back to its
  // opener; nothing happens when it is not there.
  void closeDialog(Gtk::Widget& dialog);
  [[nodiscard]] std::size_t dialogCount() const { return dialogs_.size(); }
  // `to` was built in place of `from` (a record's page built again while
  // its edit sheet is open): dialogs opened from `from` give the focus back
  // to `to` when they close.
  void handOpener(Gtk::Widget& from, Gtk::Widget& to);
  // The frame around the topmost dialog (it carries the dialog role and
  // name), or null.
  [[nodiscard]] Gtk::Widget* topDialogFrame();

  // Shows a toast for the toast duration, or until its close icon is used.
  // Toasts do not replace each other: a new one stacks above those shown.
  void showToast(const Glib::ustring& message, ToastStyle style);

  // The messages of the toasts on screen, the newest first.
  [[nodiscard]] std::vector<Glib::ustring> toastMessages() const;
  // The close icon of the toast at `index` (0 = newest), for keyboard users and tests.
  [[nodiscard]] Gtk::Button* toastCloseButton(std::size_t index);
  [[nodiscard]] Gtk::Widget* toastBox(std::size_t index);
  [[nodiscard]] std::chrono::milliseconds toastDuration() const { return toastDuration_; }

 protected:
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  struct Toast;
  struct Dialog;

  // The toast at `index` among those not leaving (0 = newest), or null.
  [[nodiscard]] Toast* liveToast(std::size_t index);
  void dismiss(Toast& toast);
  void requestDismissal(Gtk::Widget* content);
  void finishDismiss(Toast* toast);
  void keepToastLayerOnTop();
  void setPageModal(bool modal);
  void restoreFocus(Dialog& closed);

  std::shared_ptr<AppOverlayHost*> self_;
  std::chrono::milliseconds toastDuration_;
  ToastTimer toastTimer_;
  // Holds the page: a layer of the host's own whose accessible object lists
  // no children while a dialog is open.
  Gtk::Box& pageLayer_;
  Gtk::Widget* content_ = nullptr;
  Gtk::Box toastColumn_;
  std::list<std::unique_ptr<Toast>> toasts_;  // newest first
  std::list<std::unique_ptr<Dialog>> dialogs_;  // topmost last
};

}  // namespace klemvora
