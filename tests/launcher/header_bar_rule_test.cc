// The title-bar rule: only an X11 screen whose window manager is not GNOME
// Shell gets a plain title; everything else gets a header bar.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "my_application.h"

namespace {

struct Case {
  bool has_screen;
  bool is_x11;
  const char* wm_name;
  bool header_bar;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << "screen=" << c.has_screen << " x11=" << c.is_x11 << " wm=" << (c.wm_name ? c.wm_name : "(none)");
}

class HeaderBarRule : public ::testing::TestWithParam<Case> {};

TEST_P(HeaderBarRule, Decides) {
  const Case& c = GetParam();
  EXPECT_EQ(my_application_use_header_bar(c.has_screen, c.is_x11, c.wm_name) != FALSE, c.header_bar);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderBarRule,
                         ::testing::Values(Case{true, true, "Openbox", false},    // another X11 window manager
                                           Case{true, true, "unknown", false},    // GDK's name when there is none
                                           Case{true, true, nullptr, false},      // no name at all
                                           Case{true, true, "GNOME Shell", true},  // GNOME on X11
                                           Case{true, true, "GNOME Shell 2", false},
                                           Case{true, false, "Mutter", true},     // Wayland
                                           Case{true, false, nullptr, true},
                                           Case{false, false, nullptr, true},     // no screen
                                           Case{false, true, "Openbox", true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
