// Window-width thresholds and the inset of detail pages.

#include "core/theme/app_breakpoints.h"

#include <gtest/gtest.h>

namespace klemvora {
namespace {

// Wider means strictly wider: a window exactly at a threshold keeps the
// narrower layout.
TEST(AppBreakpoints, ThresholdsAreExclusive) {
  struct Case {
    double width;
    double threshold;
    bool wider;
  };
  const Case cases[] = {
      {599, AppBreakpoints::compact, false},  {600, AppBreakpoints::compact, true},
      {839, AppBreakpoints::medium, false},   {840, AppBreakpoints::medium, true},
      {1199, AppBreakpoints::expanded, false}, {1199.5, AppBreakpoints::expanded, true},
      {1200, AppBreakpoints::expanded, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppBreakpoints::isWiderThan(c.width, c.threshold), c.wider) << c.width << " vs " << c.threshold;
  }
}

// Detail content is at most 839 wide and centred, with at least 16 a side.
TEST(AppBreakpoints, DetailsHorizontalPadding) {
  struct Case {
    double width;
    double padding;
  };
  const Case cases[] = {{0, 16}, {360, 16}, {871, 16}, {873, 17}, {1000, 80.5}, {1600, 380.5}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(AppBreakpoints::getDetailsHorizontalPadding(c.width), c.padding) << c.width;
  }
}

}  // namespace
}  // namespace klemvora
