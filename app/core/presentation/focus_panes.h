#pragma once

#include <gtkmm.h>

namespace klemvora {

// The window's panes for F6 and Shift+F6, as other desktop applications
// have them: the sidebar, a list, the detail beside it, or a page standing
// alone. A layout marks the widgets that hold its panes; a pane holding
// marked panes of its own counts as those (the page around a list and its
// detail is the list and the detail).
void markFocusPane(Gtk::Widget& pane);

// Moves the focus into the next pane under `root` (the previous one with
// `backward`), round from the last to the first, skipping panes that are
// not on show, are insensitive (behind a dialog or an open drawer) or hold
// nothing that takes the focus. A pane is entered at the control that last
// had the focus in it, while that control can still take it, else at its
// first control. False when no other pane could take the focus.
bool moveFocusToNextPane(Gtk::Widget& root, bool backward);

}  // namespace klemvora
