#pragma once

#include <gtkmm.h>

namespace klemvora {

// The window width that AppBreakpoints are compared with, the same for every
// adaptive layout: the width of the window's content (without the frame and
// shadow that a desktop's decorations add around it), whatever part of the
// window `widget` itself fills. A widget outside a window measures itself.
// Two layouts of one window therefore never disagree near a breakpoint.
[[nodiscard]] int windowWidth(Gtk::Widget& widget);

}  // namespace klemvora
