#include "core/presentation/widgets/app_expressive_list_tile.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk-a11y.h>

#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/theme/app_theme.h"
#include "core/utils/text.h"

namespace klemvora {
namespace {

// The tile's accessible: GTK's container accessible plus the "click" action,
// so a screen reader can open what the row opens.
struct TileAccessible {
  GtkContainerAccessible parent;
};
struct TileAccessibleClass {
  GtkContainerAccessibleClass parentClass;
};

GType tileAccessibleGetType();

AppExpressiveListTile* tileOf(AtkAction* action) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  if (widget == nullptr) return nullptr;
  return dynamic_cast<AppExpressiveListTile*>(Glib::wrap(widget));
}

gboolean tileDoAction(AtkAction* action, gint index) {
  AppExpressiveListTile* tile = tileOf(action);
  if (index != 0 || tile == nullptr || !tile->tappable() || !tile->is_sensitive() || !tile->is_visible()) return FALSE;
  // Not inside the bus's call: the tap may take the row (and this
  // accessible) away.
  later(*tile, [tile] { tile->activateTile(); });
  return TRUE;
}

gint tileGetNActions(AtkAction* action) {
  AppExpressiveListTile* tile = tileOf(action);
  return tile != nullptr && tile->tappable() ? 1 : 0;
}

const gchar* tileGetActionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }
const gchar* tileGetLocalizedName(AtkAction*, gint index) { return index == 0 ? "нажать" : nullptr; }

void tileActionInit(gpointer interface, gpointer) {
  auto* iface = static_cast<AtkActionIface*>(interface);
  iface->do_action = tileDoAction;
  iface->get_n_actions = tileGetNActions;
  iface->get_name = tileGetActionName;
  iface->get_localized_name = tileGetLocalizedName;
}

gpointer tileAccessibleParentClass = nullptr;

// The role, name and description come from the row when its accessible is
// made, not when the row is: most rows are never asked for theirs, and a
// list builds many rows at once.
void tileAccessibleInitialize(AtkObject* object, gpointer data) {
  ATK_OBJECT_CLASS(tileAccessibleParentClass)->initialize(object, data);
  if (data == nullptr || !GTK_IS_WIDGET(data)) return;
  // Not yet the row (still being constructed): it describes itself later.
  if (auto* tile = dynamic_cast<AppExpressiveListTile*>(Glib::wrap(GTK_WIDGET(data)))) tile->describeAccessible(object);
}

void tileAccessibleClassInit(gpointer klass, gpointer) {
  tileAccessibleParentClass = g_type_class_peek_parent(klass);
  ATK_OBJECT_CLASS(klass)->initialize = tileAccessibleInitialize;
}

GType tileAccessibleGetType() {
  static const GType type = [] {
    const GTypeInfo info{sizeof(TileAccessibleClass), nullptr, nullptr, tileAccessibleClassInit, nullptr, nullptr,
                         sizeof(TileAccessible), 0, nullptr, nullptr};
    const GType registered =
        g_type_register_static(GTK_TYPE_CONTAINER_ACCESSIBLE, "KvTileAccessible", &info, GTypeFlags(0));
    const GInterfaceInfo action{tileActionInit, nullptr, nullptr};
    g_type_add_interface_static(registered, ATK_TYPE_ACTION, &action);
    return registered;
  }();
  return type;
}

}  // namespace

AppExpressiveListTile::AppExpressiveListTile(Params params)
    // A type of its own, so its accessible (with the click action) is not
    // every event box's.
    : Glib::ObjectBase("KvExpressiveListTile"), params_(std::move(params)) {
  static const bool accessibleSet = [this] {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), tileAccessibleGetType());
    return true;
  }();
  (void)accessibleSet;
  set_visible_window(false);
  set_above_child(false);  // the trailing control keeps its own clicks
  set_margin_bottom(2);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK | Gdk::KEY_PRESS_MASK | Gdk::FOCUS_CHANGE_MASK);

  body_.get_style_context()->add_class("kv-tile");
  if (params_.leading != nullptr) {
    params_.leading->set_valign(Gtk::ALIGN_CENTER);
    body_.pack_start(*params_.leading, false, false);
  }
  texts_.set_valign(Gtk::ALIGN_CENTER);
  if (params_.titleContent != nullptr) {
    texts_.pack_start(*params_.titleContent, false, false);
  } else {
    titleLabel_.set_text(params_.title);
    titleLabel_.set_xalign(0.0f);
    titleLabel_.set_ellipsize(Pango::ELLIPSIZE_END);
    titleLabel_.get_style_context()->add_class("kv-tile-title");
    texts_.pack_start(titleLabel_, false, false);
  }
  if (params_.subtitleContent != nullptr) {
    texts_.pack_start(*params_.subtitleContent, false, false);
  } else if (!params_.subtitle.empty()) {
    subtitleLabel_ = std::make_unique<Gtk::Label>(params_.subtitle);
    subtitleLabel_->set_xalign(0.0f);
    subtitleLabel_->set_ellipsize(Pango::ELLIPSIZE_END);
    subtitleLabel_->get_style_context()->add_class("kv-tile-subtitle");
    texts_.pack_start(*subtitleLabel_, false, false);
  }
  // A sign that speech would read as a symbol is named in words; other
  // labels get no accessible made for them here (a list builds many rows).
  for (Gtk::Label* label : {&titleLabel_, subtitleLabel_.get()}) {
    if (label == nullptr) continue;
    const std::string words = text::spoken(label->get_text().raw());
    if (words != label->get_text().raw()) setAccessibleName(*label, words);
  }
  body_.pack_start(texts_, true, true);
  if (params_.trailing != nullptr) {
    params_.trailing->set_valign(Gtk::ALIGN_CENTER);
    body_.pack_end(*params_.trailing, false, false);
  }
  add(body_);
  body_.show_all();

  const bool twoLine = params_.subtitleContent != nullptr || !params_.subtitle.empty();
  if (twoLine) body_.get_style_context()->add_class("kv-tile-two-line");
  if (tappable()) {
    set_can_focus(focusable());
    get_style_context()->add_class(AppTheme::kClickableClass);
    body_.get_style_context()->add_class("kv-tile-tappable");
  }
  updateStyle();
}

void AppExpressiveListTile::describeAccessible(AtkObject* accessible) const {
  atk_object_set_role(accessible, focusable() ? ATK_ROLE_PUSH_BUTTON : ATK_ROLE_LIST_ITEM);
  Glib::ustring name = params_.title;
  if (name.empty() && params_.titleContent != nullptr) name = accessibleName(*params_.titleContent);
  atk_object_set_name(accessible, text::spoken(name.raw()).c_str());
  if (!params_.subtitle.empty()) atk_object_set_description(accessible, text::spoken(params_.subtitle.raw()).c_str());
}

void AppExpressiveListTile::setSelected(bool selected) {
  params_.selected = selected;
  updateStyle();
}

void AppExpressiveListTile::setGroupPosition(bool isFirst, bool isLast) {
  params_.isFirst = isFirst;
  params_.isLast = isLast;
  updateStyle();
}

void AppExpressiveListTile::updateStyle() {
  auto context = body_.get_style_context();
  const auto toggle = [&context](const char* name, bool on) {
    if (on) {
      context->add_class(name);
    } else {
      context->remove_class(name);
    }
  };
  toggle("kv-tile-first", params_.isFirst);
  toggle("kv-tile-last", params_.isLast);
  toggle("kv-tile-selected", params_.selected);
  if (params_.selected) {
    set_state_flags(Gtk::STATE_FLAG_SELECTED, false);
  } else {
    unset_state_flags(Gtk::STATE_FLAG_SELECTED);
  }
  // A tile colour yields to the selection colour, so it is only in effect
  // while the row is not selected.
  const bool ownColor = params_.tileColor.has_value() && !params_.selected;
  if (ownColor && !colorProvider_) {
    colorProvider_ = Gtk::CssProvider::create();
    colorProvider_->load_from_data(".kv-tile { background-color: " + params_.tileColor->css() + "; }");
    context->add_provider(colorProvider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  } else if (!ownColor && colorProvider_) {
    context->remove_provider(colorProvider_);
    colorProvider_.reset();
  }
}

void AppExpressiveListTile::activateTile() {
  if (params_.onTap) {
    // A copy: the action may rebuild the list and destroy this row.
    const auto action = params_.onTap;
    action();
  }
}

bool AppExpressiveListTile::on_button_press_event(GdkEventButton* event) {
  if (!tappable() || event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  pressed_ = true;
  body_.set_state_flags(Gtk::STATE_FLAG_ACTIVE, false);
  return true;
}

bool AppExpressiveListTile::on_button_release_event(GdkEventButton* event) {
  if (!tappable() || event->button != GDK_BUTTON_PRIMARY || !pressed_) return false;
  pressed_ = false;
  body_.unset_state_flags(Gtk::STATE_FLAG_ACTIVE);
  // Releasing outside the row cancels the tap, as with a button. The row's
  // input window covers exactly its allocation, so the event's coordinates
  // are the row's own.
  const double x = event->x;
  const double y = event->y;
  const auto width = get_allocated_width();
  const auto height = get_allocated_height();
  if (x >= 0 && y >= 0 && x < width && y < height) activateTile();
  return true;
}

bool AppExpressiveListTile::on_key_press_event(GdkEventKey* event) {
  // Keys its trailing control leaves unhandled come up here too: Enter on
  // the row's menu button is the window's to turn into a click of that
  // button, not a tap of the row.
  if (focusable() && is_focus()) {
    switch (event->keyval) {
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
      case GDK_KEY_ISO_Enter:
      case GDK_KEY_space:
      case GDK_KEY_KP_Space:
        activateTile();
        return true;
      default:
        break;
    }
  }
  return Gtk::EventBox::on_key_press_event(event);
}

bool AppExpressiveListTile::on_focus(Gtk::DirectionType direction) {
  // A focusable container keeps the focus for itself; a tappable row takes
  // it first and then hands it on to its trailing control, in either
  // direction.
  if (!focusable()) return Gtk::EventBox::on_focus(direction);
  const bool forward =
      direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_DOWN || direction == Gtk::DIR_RIGHT;
  const bool inside = get_focus_child() != nullptr;
  if (forward) {
    if (inside || is_focus()) return body_.child_focus(direction);
    grab_focus();
    return true;
  }
  if (is_focus()) return false;
  if (body_.child_focus(direction)) return true;
  grab_focus();
  return true;
}

bool AppExpressiveListTile::on_enter_notify_event(GdkEventCrossing* event) {
  if (tappable()) body_.set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
  return Gtk::EventBox::on_enter_notify_event(event);
}

bool AppExpressiveListTile::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) body_.unset_state_flags(Gtk::STATE_FLAG_PRELIGHT);
  return Gtk::EventBox::on_leave_notify_event(event);
}

bool AppExpressiveListTile::on_focus_in_event(GdkEventFocus* event) {
  // The ring is for keyboard users: a page that gives its first tile the
  // focus on opening should not look as if the user had moved there.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr || window->get_focus_visible()) body_.get_style_context()->add_class("kv-tile-focused");
  return Gtk::EventBox::on_focus_in_event(event);
}

bool AppExpressiveListTile::on_focus_out_event(GdkEventFocus* event) {
  body_.get_style_context()->remove_class("kv-tile-focused");
  return Gtk::EventBox::on_focus_out_event(event);
}

}  // namespace klemvora
