/*
 * Lays out a single child in a centred column whose width comes from a rule applied to the bin's
 * own width. Measuring and allocating both pass the rule's result through childWidthFor and raise
 * it to the child's minimum, so the height asked for matches the width later given. A hidden or
 * absent child takes no space.
 */
#include "core/presentation/layouts/centered_column.h"

#include <algorithm>
#include <utility>

#include "core/theme/app_breakpoints.h"

namespace klemvora {

CenteredColumn::CenteredColumn(WidthRule childWidth) : childWidth_(std::move(childWidth)) {
  set_hexpand(true);
}

CenteredColumn::WidthRule CenteredColumn::atMost(int maxWidth) {
  return [maxWidth](int width) { return std::min(width, maxWidth); };
}

CenteredColumn::WidthRule CenteredColumn::detailsPadding() {
  return [](int width) {
    // Doubled before truncation, so a padding of 10.5 takes 21 off the width, not 20.
    const double padding = AppBreakpoints::getDetailsHorizontalPadding(width);
    return std::max(0, width - static_cast<int>(2 * padding));
  };
}

// Whatever the rule returns, the result stays between 0 and the width offered.
int CenteredColumn::childWidthFor(int width) const { return std::max(0, std::min(width, childWidth_(width))); }

Gtk::SizeRequestMode CenteredColumn::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void CenteredColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child != nullptr && child->get_visible()) {
    child->get_preferred_width(minimum, natural);
  }
}

void CenteredColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child != nullptr && child->get_visible()) {
    child->get_preferred_height(minimum, natural);
  }
}

void CenteredColumn::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child != nullptr && child->get_visible()) {
    int childMin = 0;
    int childNat = 0;
    child->get_preferred_width(childMin, childNat);
    child->get_preferred_height_for_width(std::max(childMin, childWidthFor(width)), minimum, natural);
  }
}

void CenteredColumn::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (child == nullptr || !child->get_visible()) return;
  int childMin = 0;
  int childNat = 0;
  child->get_preferred_width(childMin, childNat);
  // The child's minimum wins even over the bin's own width; the offset below then stays at 0 and
  // the child runs past the right edge. With atMost(600), a width of 1000 gives 600, inset by 200.
  const int width = std::max(childMin, childWidthFor(allocation.get_width()));
  Gtk::Allocation inner(allocation.get_x() + std::max(0, (allocation.get_width() - width) / 2), allocation.get_y(),
                        width, allocation.get_height());
  child->size_allocate(inner);
}

}  // namespace klemvora
