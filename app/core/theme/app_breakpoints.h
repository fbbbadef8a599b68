#pragma once

namespace klemvora {

// Window widths, in logical pixels, at which layouts change. A window is wider
// than a threshold only when its width is strictly greater.
class AppBreakpoints {
 public:
  AppBreakpoints() = delete;

  // Above it, the settings screen and the dashboard centre their content.
  static constexpr double compact = 599;
  // The widest centred content; above it the sidebar stands inline.
  static constexpr double medium = 839;
  // Above it, list pages show the list and the selected record side by side.
  static constexpr double expanded = 1199;

  [[nodiscard]] static constexpr bool isWiderThan(double width, double threshold) {
    return width > threshold;
  }

  // The left and right inset of a detail page given the width available to
  // it: content at most `medium` wide, centred, at least 16 on each side.
  [[nodiscard]] static double getDetailsHorizontalPadding(double width);
};

}  // namespace klemvora
