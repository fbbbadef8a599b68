// Tab through a form taller than its window: the scrolled part follows the
// keyboard focus, both on a page and in a bottom sheet over it.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/presentation/app_overlay_host.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

// A scrolled column of `count` labelled fields, as pages and sheets build them.
struct ScrolledForm {
  explicit ScrolledForm(int count) {
    scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    for (int i = 0; i < count; ++i) {
      fields.push_back(std::make_unique<FormField>("Поле " + std::to_string(i + 1), std::nullopt));
      column.pack_start(*fields.back(), Gtk::PACK_SHRINK);
    }
    scroller.add(column);
  }
  Gtk::ScrolledWindow scroller;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 8};
  std::vector<std::unique_ptr<FormField>> fields;
};

// Whether `field`'s entry lies wholly inside what `scroller` shows.
::testing::AssertionResult inView(ScrolledForm& form, int index) {
  Gtk::Entry& entry = form.fields[index]->entry();
  int x = 0;
  int y = 0;
  if (!entry.translate_coordinates(form.column, 0, 0, x, y)) return ::testing::AssertionFailure() << "not laid out";
  const auto adjustment = form.scroller.get_vadjustment();
  const double top = adjustment->get_value();
  const double bottom = top + adjustment->get_page_size();
  if (y >= top && y + entry.get_allocated_height() <= bottom) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "field " << index + 1 << " at " << y << ".." << y + entry.get_allocated_height()
                                       << ", shown " << top << ".." << bottom;
}

// Presses Tab (Shift+Tab with `backward`) the way the key binding does
// until `entry` is the window's focus.
bool tabTo(Gtk::Window& window, Gtk::Entry& entry, bool backward = false) {
  for (int press = 0; press < 40 && window.get_focus() != &entry; ++press) {
    g_signal_emit_by_name(window.gobj(), "move-focus", backward ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
    testing::settle();
  }
  return window.get_focus() == &entry;
}

class KeyboardFocusScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.set_default_size(360, 260);
    window_.add(host_);
    host_.setContent(page_.scroller);
    window_.show_all();
    testing::settle();
  }
  // With KV_SHOT_DIR set, saves what the window shows, to look at.
  void shot() {
    const char* dir = g_getenv("KV_SHOT_DIR");
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    testing::savePicture(window_, std::string(dir) + "/keyboard_focus_scroll_" + info->name() + ".png");
  }

  Gtk::Window window_;
  AppOverlayHost host_;
  ScrolledForm page_{12};
};

TEST_F(KeyboardFocusScroll, PageFollowsTabDownAndBackUp) {
  page_.fields[0]->entry().grab_focus();
  testing::settle();
  ASSERT_EQ(page_.scroller.get_vadjustment()->get_value(), 0.0);
  for (int i = 1; i < 12; ++i) {
    ASSERT_TRUE(tabTo(window_, page_.fields[i]->entry())) << "field " << i + 1;
    EXPECT_TRUE(inView(page_, i));
  }
  shot();
  EXPECT_GT(page_.scroller.get_vadjustment()->get_value(), 0.0);
  // Back up with Shift+Tab: the top field shows again.
  ASSERT_TRUE(tabTo(window_, page_.fields[0]->entry(), true));
  EXPECT_TRUE(inView(page_, 0));
}

TEST_F(KeyboardFocusScroll, BottomSheetFollowsTabBelowItsFold) {
  ScrolledForm sheet(10);
  sheet.scroller.set_size_request(300, 160);
  sheet.scroller.show_all();
  host_.showDialog(sheet.scroller, DialogPlacement::bottom);
  testing::settle();
  sheet.fields[0]->entry().grab_focus();
  testing::settle();
  EXPECT_TRUE(tabTo(window_, sheet.fields[9]->entry()));
  EXPECT_GT(sheet.scroller.get_vadjustment()->get_value(), 0.0);
  EXPECT_TRUE(inView(sheet, 9));
  shot();
  host_.closeDialog(sheet.scroller);
  testing::settle();
}

}  // namespace
}  // namespace klemvora
