// The title-bar rule: only an X11 screen whose window manager is not GNOME
// Shell gets a plain title; everything else gets a header bar.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "my_application.h"
#include "support/param_names.h"

namespace {

struct Case {
  bool hasScreen;
  bool isX11;
  const char* wmName;
  bool headerBar;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << "screen=" << c.hasScreen << " x11=" << c.isX11 << " wm=" << (c.wmName ? c.wmName : "(none)");
}

class HeaderBarRule : public ::testing::TestWithParam<Case> {};

TEST_P(HeaderBarRule, Decides) {
  const Case& c = GetParam();
  EXPECT_EQ(my_application_use_header_bar(c.hasScreen, c.isX11, c.wmName) != FALSE, c.headerBar);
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
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return klemvora::testing::testNameOf(std::string(c.hasScreen ? "" : "NoScreen_") +
                                                      (c.isX11 ? "X11_" : "Wayland_") +
                                                      (c.wmName != nullptr ? c.wmName : "NoName"));
                         });

}  // namespace
