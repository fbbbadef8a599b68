#include "core/presentation/app_overlay_host.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk-a11y.h>

#include <algorithm>

#include "core/presentation/keyboard_focus_scroll.h"
#include "core/presentation/weak_widget.h"
#include "core/presentation/widget_walk.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"

// The page layer and its accessible object, as GObject types: GTK picks a
// widget's accessible type by its class. While a dialog is open the object
// lists no children, so screen readers neither read nor list the page (an
// insensitive control is still read out); its parent and the page keep
// their objects, and the bus is told of the children leaving and coming back.
struct KvPageLayerAccessible {
  GtkContainerAccessible parent;
  gboolean hidden;
};
struct KvPageLayerAccessibleClass {
  GtkContainerAccessibleClass parentClass;
};
G_DEFINE_TYPE(KvPageLayerAccessible, kv_page_layer_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

static gint kvPageLayerChildCount(AtkObject* object) {
  if (G_TYPE_CHECK_INSTANCE_CAST(object, kv_page_layer_accessible_get_type(), KvPageLayerAccessible)->hidden) return 0;
  return ATK_OBJECT_CLASS(kv_page_layer_accessible_parent_class)->get_n_children(object);
}

static AtkObject* kvPageLayerChild(AtkObject* object, gint index) {
  if (G_TYPE_CHECK_INSTANCE_CAST(object, kv_page_layer_accessible_get_type(), KvPageLayerAccessible)->hidden) {
    return nullptr;
  }
  return ATK_OBJECT_CLASS(kv_page_layer_accessible_parent_class)->ref_child(object, index);
}

static void kv_page_layer_accessible_class_init(KvPageLayerAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = kvPageLayerChildCount;
  atk->ref_child = kvPageLayerChild;
}

static void kv_page_layer_accessible_init(KvPageLayerAccessible* self) { self->hidden = FALSE; }

struct KvPageLayer {
  GtkBox parent;
};
struct KvPageLayerClass {
  GtkBoxClass parentClass;
};
G_DEFINE_TYPE(KvPageLayer, kv_page_layer, GTK_TYPE_BOX)

static void kv_page_layer_class_init(KvPageLayerClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), kv_page_layer_accessible_get_type());
}

static void kv_page_layer_init(KvPageLayer*) {}

namespace klemvora {
namespace {

// The page layer: a box of the type above, owned by the host.
Gtk::Box* makePageLayer() {
  auto* layer = Glib::wrap(GTK_BOX(g_object_new(kv_page_layer_get_type(), "orientation", GTK_ORIENTATION_VERTICAL,
                                                nullptr)));
  return Gtk::manage(layer);
}

// Lists the page layer's children on the accessibility bus, or none.
void setPageOnBus(Gtk::Box& layer, bool onBus) {
  const Glib::RefPtr<Atk::Object> accessible = layer.get_accessible();
  if (!accessible) return;
  AtkObject* object = accessible->gobj();
  auto* page = G_TYPE_CHECK_INSTANCE_CAST(object, kv_page_layer_accessible_get_type(), KvPageLayerAccessible);
  if (page->hidden == !onBus) return;
  // The children are told as they go (while still listed) and as they come.
  const auto announce = [object](const char* signal) {
    const int count = atk_object_get_n_accessible_children(object);
    for (int i = 0; i < count; ++i) {
      AtkObject* child = atk_object_ref_accessible_child(object, i);
      if (child == nullptr) continue;
      g_signal_emit_by_name(object, signal, i, child);
      g_object_unref(child);
    }
  };
  if (!onBus) announce("children-changed::remove");
  page->hidden = !onBus;
  if (onBus) announce("children-changed::add");
}

// The toast box: 16 from the window's sides up to 512 wide, centred, its
// bottom edge 24 above the window's. It takes that width whatever its text:
// a short message does not shrink it.
constexpr int kToastMaxWidth = 512;
constexpr int kToastSideInset = 16;
constexpr int kToastBottomInset = 24;
// The revealer that animates a toast clips to its own area, so the room for
// the box's shadow lies inside it, around the box. GTK's blur of 10 fades
// out 21 beyond the box's edge; the shadow's 4 down leaves 17 of it above
// the box and 25 below.
constexpr int kShadowSide = 22;
constexpr int kShadowTop = 18;
constexpr int kShadowBottom = 26;
constexpr int kSheetMaxWidth = 640;

}  // namespace

struct AppOverlayHost::Toast {
  Gtk::Revealer revealer;
  Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label label;
  AppIconButton close{"window-close-symbolic", "Закрыть уведомление", 20};
  sigc::connection timer;
  bool leaving = false;
};

struct AppOverlayHost::Dialog {
  Gtk::EventBox scrim;
  Gtk::Box frame{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* content = nullptr;
  DialogDismissal dismissal;
  // Not owned: the opener may go while the dialog is open (a row deleted
  // from its own dialog), and then the focus goes to the page instead.
  WeakWidget opener;
  // Enter's button in this dialog's fields; made the window's default again
  // when a dialog shown over this one closes.
  WeakWidget defaultWidget;
  bool ownDefault = false;
};

namespace {

// The focused control of the window `widget` is in, or null.
Gtk::Widget* focusOf(Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  return window != nullptr ? window->get_focus() : nullptr;
}

// The dialog's first field where typing starts (a text field, a picker's
// read-only one too, or a multi-line text), shown and enabled; null in a
// dialog without one.
Gtk::Widget* firstField(Gtk::Widget& content) {
  Gtk::Widget* found = nullptr;
  walkWidgets(content, [&found, &content](Gtk::Widget& widget) {
    if (dynamic_cast<Gtk::Entry*>(&widget) == nullptr && dynamic_cast<Gtk::TextView*>(&widget) == nullptr) {
      return false;
    }
    if (!widget.get_can_focus() || !widget.is_sensitive() || !shownWithin(widget, content)) return false;
    found = &widget;
    return true;
  });
  return found;
}

// One rule for Enter in every dialog with a default button: in a one-line
// field the user types into, it presses that button, as in a GTK dialog.
// A picker's read-only field keeps Enter for opening its picker.
void enterActivatesDefault(Gtk::Widget& content) {
  walkWidgets(content, [](Gtk::Widget& widget) {
    auto* entry = dynamic_cast<Gtk::Entry*>(&widget);
    if (entry != nullptr && entry->get_editable() && dynamic_cast<Gtk::SpinButton*>(entry) == nullptr) {
      entry->set_activates_default(true);
    }
    return false;
  });
}

}  // namespace

AppOverlayHost::AppOverlayHost(std::chrono::milliseconds toastDuration, ToastTimer timer)
    : self_(std::make_shared<AppOverlayHost*>(this)),
      toastDuration_(toastDuration),
      toastTimer_(timer ? std::move(timer) : [](std::chrono::milliseconds wait, std::function<void()> done) {
        return Glib::signal_timeout().connect(
            [done = std::move(done)] {
              done();
              return false;
            },
            static_cast<unsigned>(wait.count()));
      }),
      pageLayer_(*makePageLayer()),
      toastColumn_(Gtk::ORIENTATION_VERTICAL, 0) {
  get_style_context()->add_class("kv-root");
  // Pages, sheets and dialogs all sit on this host: their scrolled parts
  // follow the keyboard focus from here on.
  keepKeyboardFocusInView();
  add(pageLayer_);
  pageLayer_.show();
  // Placed by the position handler below; centring it here as well would
  // shrink it to its text.
  toastColumn_.set_halign(Gtk::ALIGN_FILL);
  toastColumn_.set_valign(Gtk::ALIGN_END);
  toastColumn_.set_no_show_all(true);
  add_overlay(toastColumn_);
  signal_get_child_position().connect(
      [this](Gtk::Widget* child, Gdk::Rectangle& allocation) {
        if (child != &toastColumn_) return false;
        const int available = get_allocated_width();
        int minWidth = 0;
        int naturalWidth = 0;
        toastColumn_.get_preferred_width(minWidth, naturalWidth);
        const int boxWidth = std::max(0, std::min(kToastMaxWidth, available - 2 * kToastSideInset));
        const int width = std::max(minWidth, boxWidth + 2 * kShadowSide);
        int minHeight = 0;
        int naturalHeight = 0;
        toastColumn_.get_preferred_height_for_width(width, minHeight, naturalHeight);
        allocation.set_x((available - width) / 2);
        allocation.set_y(get_allocated_height() - kToastBottomInset + kShadowBottom - naturalHeight);
        allocation.set_width(width);
        allocation.set_height(naturalHeight);
        return true;
      },
      false);
}

AppOverlayHost::~AppOverlayHost() {
  *self_ = nullptr;
  for (auto& toast : toasts_) toast->timer.disconnect();
  // Hand caller-owned dialogs back before their frames go.
  for (auto& dialog : dialogs_) {
    if (dialog->content != nullptr) dialog->frame.remove(*dialog->content);
  }
  // The page may be gone already; one still there is handed back.
  for (Gtk::Widget* page : pageLayer_.get_children()) pageLayer_.remove(*page);
}

void AppOverlayHost::setContent(Gtk::Widget& page) {
  if (content_ == &page) return;
  for (Gtk::Widget* old : pageLayer_.get_children()) pageLayer_.remove(*old);
  content_ = &page;
  pageLayer_.pack_start(page, true, true);
  page.show();
}

void AppOverlayHost::showDialog(Gtk::Widget& content, DialogPlacement placement, DialogDismissal dismissal) {
  showDialog(content, DialogOptions{.placement = placement, .dismissal = std::move(dismissal)});
}

void AppOverlayHost::showDialog(Gtk::Widget& content, DialogOptions options) {
  const DialogPlacement placement = options.placement;
  auto dialog = std::make_unique<Dialog>();
  dialog->content = &content;
  dialog->dismissal = std::move(options.dismissal);
  Gtk::Widget* opener = options.opener != nullptr ? options.opener : focusOf(*this);
  dialog->opener.set(opener);
  dialog->scrim.get_style_context()->add_class("kv-scrim");
  dialog->scrim.set_visible_window(true);
  dialog->scrim.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK);
  // The page below must not react to the pointer while a dialog is open.
  dialog->scrim.signal_button_press_event().connect([](GdkEventButton*) { return true; }, false);
  dialog->scrim.signal_scroll_event().connect([](GdkEventScroll*) { return true; }, false);
  auto& frame = dialog->frame;
  if (placement == DialogPlacement::center) {
    frame.get_style_context()->add_class("kv-dialog");
    frame.set_halign(Gtk::ALIGN_CENTER);
    frame.set_valign(Gtk::ALIGN_CENTER);
    frame.set_margin_start(24);
    frame.set_margin_end(24);
    frame.set_margin_top(24);
    frame.set_margin_bottom(24);
  } else {
    frame.get_style_context()->add_class("kv-sheet");
    frame.set_valign(Gtk::ALIGN_END);
    frame.set_size_request(std::min(kSheetMaxWidth, std::max(0, get_allocated_width())), -1);
    frame.set_halign(Gtk::ALIGN_CENTER);
  }
  frame.pack_start(content, true, true);
  if (auto accessible = frame.get_accessible()) {
    accessible->set_role(Atk::ROLE_DIALOG);
    accessible->set_name(options.title);
  }
  dialog->scrim.add(frame);
  if (dialog->dismissal.onEscape) {
    // Keys the dialog's own widgets leave unhandled come up to the scrim.
    dialog->scrim.signal_key_press_event().connect([this, &content](GdkEventKey* event) {
      if (event->keyval != GDK_KEY_Escape) return false;
      requestDismissal(&content);
      return true;
    });
  }
  if (dialog->dismissal.onClickOutside) {
    dialog->scrim.signal_button_release_event().connect([this, raw = dialog.get()](GdkEventButton* event) {
      if (event->button != GDK_BUTTON_PRIMARY || event->window != raw->scrim.get_window()->gobj()) return false;
      const Gtk::Allocation box = raw->frame.get_allocation();
      const bool inside = event->x >= box.get_x() && event->x < box.get_x() + box.get_width() &&
                          event->y >= box.get_y() && event->y < box.get_y() + box.get_height();
      if (inside) return false;
      requestDismissal(raw->content);
      return true;
    });
  }
  add_overlay(dialog->scrim);
  dialog->scrim.show_all();
  Dialog& shown = *dialog;
  dialogs_.push_back(std::move(dialog));
  keepToastLayerOnTop();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (options.defaultWidget != nullptr) {
    shown.defaultWidget.set(options.defaultWidget);
    options.defaultWidget->set_can_default(true);
    enterActivatesDefault(content);
    if (window != nullptr) {
      window->set_default(*options.defaultWidget);
      shown.ownDefault = true;
    }
  }
  // Typing starts in the first field; a dialog without one starts on its
  // default button, else on its first control.
  Gtk::Widget* first = options.initialFocus;
  if (first == nullptr) first = firstField(content);
  // A default button hidden until its sheet has loaded is no place to start.
  if (first == nullptr && options.defaultWidget != nullptr && shownWithin(*options.defaultWidget, content)) {
    first = options.defaultWidget;
  }
  if (first != nullptr && first->get_can_focus() && first->is_sensitive()) {
    first->grab_focus();
  } else {
    shown.scrim.child_focus(Gtk::DIR_TAB_FORWARD);
  }
  // After the focus has moved: the page's focused control must not be the
  // one left holding it while insensitive.
  setPageModal(true);
}

void AppOverlayHost::setPageModal(bool modal) {
  // Insensitive, the page takes no click, no key (mnemonics included) and
  // no action through the accessibility bus; off the bus, screen readers
  // neither read nor list it.
  if (content_ != nullptr) content_->set_sensitive(!modal);
  setPageOnBus(pageLayer_, !modal);
  // Earlier dialogs under the top one are just as out of reach.
  for (auto& dialog : dialogs_) dialog->scrim.set_sensitive(!modal || dialog == dialogs_.back());
}

void AppOverlayHost::requestDismissal(Gtk::Widget* content) {
  // Dismissing takes the scrim away: not inside the scrim's own handler.
  later(*this, [this, content] {
    auto& dialogs = dialogs_;
    const auto it = std::find_if(dialogs.begin(), dialogs.end(),
                                 [content](const auto& dialog) { return dialog->content == content; });
    if (it == dialogs.end() || !(*it)->dismissal.dismiss) return;
    const auto dismiss = (*it)->dismissal.dismiss;
    dismiss();
  });
}

void AppOverlayHost::closeDialog(Gtk::Widget& content) {
  const auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                               [&content](const auto& dialog) { return dialog->content == &content; });
  if (it == dialogs_.end()) return;
  std::unique_ptr<Dialog> closed = std::move(*it);
  dialogs_.erase(it);
  if (closed->ownDefault) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      // The dialog now on top gets its own default back: Enter in the
      // student form presses its "Сохранить" again once the calendar over
      // it has closed.
      Gtk::Widget* below = dialogs_.empty() ? nullptr : dialogs_.back()->defaultWidget.get();
      if (below != nullptr) {
        window->set_default(*below);
        dialogs_.back()->ownDefault = true;
      } else {
        window->unset_default();
      }
    }
  }
  closed->frame.remove(content);
  Gtk::Container::remove(closed->scrim);
  setPageModal(!dialogs_.empty());
  restoreFocus(*closed);
}

void AppOverlayHost::handOpener(Gtk::Widget& from, Gtk::Widget& to) {
  for (auto& dialog : dialogs_) {
    if (dialog->opener.get() == &from) dialog->opener.set(&to);
  }
}

void AppOverlayHost::restoreFocus(Dialog& closed) {
  if (closed.opener.refocus()) return;
  if (!dialogs_.empty()) {
    dialogs_.back()->scrim.child_focus(Gtk::DIR_TAB_FORWARD);
  } else if (content_ != nullptr) {
    content_->child_focus(Gtk::DIR_TAB_FORWARD);
  }
}

Gtk::Widget* AppOverlayHost::topDialogFrame() { return dialogs_.empty() ? nullptr : &dialogs_.back()->frame; }

bool AppOverlayHost::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // GtkOverlay paints no background of its own; the root view does, so
  // every page stands on the theme's surface.
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Overlay::on_draw(cr);
}

void AppOverlayHost::keepToastLayerOnTop() { reorder_overlay(toastColumn_, -1); }

bool AppOverlayHost::on_focus(Gtk::DirectionType direction) {
  // While a dialog is open the keyboard stays inside the topmost one.
  if (!dialogs_.empty()) return dialogs_.back()->scrim.child_focus(direction);
  return Gtk::Overlay::on_focus(direction);
}

void AppOverlayHost::showToast(const Glib::ustring& message, ToastStyle style) {
  auto toast = std::make_unique<Toast>();
  Toast* raw = toast.get();
  auto context = raw->box.get_style_context();
  context->add_class("kv-toast");
  switch (style) {
    case ToastStyle::success: context->add_class("kv-toast-success"); break;
    case ToastStyle::error: context->add_class("kv-toast-error"); break;
    case ToastStyle::inverse: context->add_class("kv-toast-default"); break;
    case ToastStyle::neutral: break;
  }
  raw->box.set_margin_start(kShadowSide);
  raw->box.set_margin_end(kShadowSide);
  raw->box.set_margin_top(kShadowTop);
  raw->box.set_margin_bottom(kShadowBottom);
  raw->label.set_text(message);
  raw->label.set_line_wrap(true);
  raw->label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  raw->label.set_xalign(0.0f);
  raw->label.set_hexpand(true);
  raw->label.set_selectable(false);
  raw->close.get_style_context()->remove_class("kv-icon-button");
  raw->close.get_style_context()->add_class("kv-toast-close");
  raw->close.set_valign(Gtk::ALIGN_CENTER);
  raw->close.signal_clicked().connect([this, raw] { dismiss(*raw); });
  raw->box.pack_start(raw->label, true, true);
  raw->box.pack_end(raw->close, false, false);
  raw->revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  raw->revealer.set_transition_duration(150);
  raw->revealer.add(raw->box);
  raw->revealer.property_child_revealed().signal_changed().connect([this, raw] {
    if (raw->leaving && !raw->revealer.get_child_revealed()) finishDismiss(raw);
  });
  // The newest toast goes above the others; those already shown keep their place.
  toastColumn_.pack_start(raw->revealer, false, false);
  toastColumn_.reorder_child(raw->revealer, 0);
  raw->revealer.show_all();
  toastColumn_.show();
  raw->revealer.set_reveal_child(true);
  raw->timer = toastTimer_(toastDuration_, [this, raw] { dismiss(*raw); });
  toasts_.push_front(std::move(toast));
}

void AppOverlayHost::dismiss(Toast& toast) {
  // Whichever of the timer and the close icon comes second finds it leaving.
  if (toast.leaving) return;
  toast.leaving = true;
  toast.timer.disconnect();
  toast.revealer.set_reveal_child(false);
  // Without a running animation (hidden window, animations off) the revealer
  // may already be closed and will not announce it again.
  if (!toast.revealer.get_child_revealed() || !toast.revealer.get_mapped()) finishDismiss(&toast);
}

void AppOverlayHost::finishDismiss(Toast* toast) {
  // Deleted on idle: this may run inside the close icon's own click handler.
  later(*this, [this, toast] {
    const auto it = std::find_if(toasts_.begin(), toasts_.end(), [toast](const auto& t) { return t.get() == toast; });
    if (it == toasts_.end()) return;
    toastColumn_.remove((*it)->revealer);
    toasts_.erase(it);
    if (toasts_.empty()) toastColumn_.hide();
  });
}

std::vector<Glib::ustring> AppOverlayHost::toastMessages() const {
  std::vector<Glib::ustring> messages;
  for (const auto& toast : toasts_) {
    if (!toast->leaving) messages.push_back(toast->label.get_text());
  }
  return messages;
}

AppOverlayHost::Toast* AppOverlayHost::liveToast(std::size_t index) {
  std::size_t i = 0;
  for (auto& toast : toasts_) {
    if (toast->leaving) continue;
    if (i++ == index) return toast.get();
  }
  return nullptr;
}

Gtk::Button* AppOverlayHost::toastCloseButton(std::size_t index) {
  Toast* toast = liveToast(index);
  return toast != nullptr ? &toast->close : nullptr;
}

Gtk::Widget* AppOverlayHost::toastBox(std::size_t index) {
  Toast* toast = liveToast(index);
  return toast != nullptr ? &toast->box : nullptr;
}

}  // namespace klemvora
