/*
 * Adds a selected state to a GTK button and reports it to assistive tools. setSelected keeps the
 * state in the widget's flags, and the accessible type registered here reads those flags whenever
 * its states are asked for.
 */
#include "core/presentation/widgets/selectable_button.h"

#include <gtk/gtk-a11y.h>

namespace klemvora {
namespace {

// GTK's button accessible, with the selectable and selected states added.
struct SelectableAccessible {
  // The parent's structure comes first, as GObject's inheritance requires.
  GtkButtonAccessible parent;
};
struct SelectableAccessibleClass {
  GtkButtonAccessibleClass parentClass;
};

AtkObjectClass* parentClass = nullptr;

AtkStateSet* refStateSet(AtkObject* object) {
  AtkStateSet* states = parentClass->ref_state_set(object);
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  // The accessible can outlive its widget; then only the parent's states are left to give.
  if (widget == nullptr) return states;
  atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
  if ((gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_SELECTED) != 0) {
    atk_state_set_add_state(states, ATK_STATE_SELECTED);
  }
  return states;
}

void classInit(gpointer klass, gpointer) {
  parentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
  ATK_OBJECT_CLASS(klass)->ref_state_set = refStateSet;
}

GType selectableAccessibleType() {
  static const GType type = [] {
    const GTypeInfo info{sizeof(SelectableAccessibleClass), nullptr, nullptr, classInit, nullptr, nullptr,
                         sizeof(SelectableAccessible), 0, nullptr, nullptr};
    return g_type_register_static(GTK_TYPE_BUTTON_ACCESSIBLE, "KvSelectableAccessible", &info, GTypeFlags(0));
  }();
  return type;
}

}  // namespace

// The name gives these buttons a GType of their own, so the accessible type set on the class
// leaves other GTK buttons alone. It is set once, by the first button made.
SelectableButton::SelectableButton() : Glib::ObjectBase("KvSelectableButton") {
  static const bool accessibleSet = [this] {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), selectableAccessibleType());
    return true;
  }();
  (void)accessibleSet;
}

void SelectableButton::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  if (selected) {
    set_state_flags(Gtk::STATE_FLAG_SELECTED, false);
  } else {
    unset_state_flags(Gtk::STATE_FLAG_SELECTED);
  }
  // The flag alone sends no ATK event, so the change is announced here; the early return above
  // keeps repeats silent.
  if (auto accessible = get_accessible()) atk_object_notify_state_change(accessible->gobj(), ATK_STATE_SELECTED, selected);
}

}  // namespace klemvora
