// The list/detail layout at the window widths where it changes, and the
// detail page that closes once its record is deleted.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "core/presentation/layouts/adaptive_list_detail_layout.h"
#include "core/presentation/page_navigator.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/theme/app_theme.h"
#include "core/theme/window_width.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

class ListDetail : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::apply(Brightness::light);
    list_.pack_start(tile_, false, false);
    page_.pack_start(layout_, true, true);
    window_.add(navigator_);
  }
  void TearDown() override {
    window_.remove();
    testing::settle();
  }

  // Shows the window `width` wide and waits until the layout has chosen its form.
  void showAt(int width) {
    window_.set_default_size(width, 600);
    window_.resize(width, 600);
    window_.show_all();
    const bool wide = width > 1199;
    ASSERT_TRUE(testing::runUntil([&] {
      return window_.get_allocated_width() == width && layout_.isSideBySide() == wide &&
             layout_.listPane().get_allocated_width() > 1;
    })) << "window " << window_.get_allocated_width();
    testing::settle();
  }

  // A detail with a delete button that deletes its record, as a detail view does.
  Gtk::Widget& detailOf(const std::string& id) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* remove = Gtk::make_managed<Gtk::Button>("Удалить");
    remove->set_name("delete-" + id);
    remove->signal_clicked().connect([this, id] {
      ++deletes_;
      layout_.recordDeleted(id);
    });
    box->pack_start(*remove, false, false);
    deleteButton_ = remove;
    return *box;
  }

  Gtk::Window window_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  AppExpressiveListTile tile_{{.title = "Абонемент 1"}};
  Gtk::Label placeholder_{"Выберите абонемент, чтобы увидеть детали"};
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  StackPageNavigator navigator_{page_};
  AdaptiveListDetailLayout layout_{list_, placeholder_, navigator_};
  Gtk::Button* deleteButton_ = nullptr;
  int deletes_ = 0;
};

// At exactly 1199 the list stands alone over the whole width; at 1200 the
// list pane is 360 wide and the detail takes the rest.
TEST_F(ListDetail, SideBySideOnlyAboveTheExpandedWidth) {
  showAt(1199);
  EXPECT_FALSE(layout_.detailPane().get_visible());
  EXPECT_EQ(layout_.listPane().get_allocated_width(), 1199);

  showAt(1200);
  EXPECT_TRUE(layout_.detailPane().get_visible());
  EXPECT_EQ(layout_.listPane().get_allocated_width(), 360);
  EXPECT_EQ(layout_.detailPane().get_allocated_width(), 1200 - 360 - 1);
  EXPECT_TRUE(placeholder_.get_mapped());

  showAt(1199);
  EXPECT_FALSE(layout_.detailPane().get_mapped()) << "narrowing the window again gives the list alone";
}

// Narrow: the detail opens on a pushed page, which closes itself when its
// record is deleted; deleting another record leaves it open.
TEST_F(ListDetail, PushedDetailPageClosesAfterItsRecordIsDeleted) {
  showAt(1000);
  layout_.openDetail("b", detailOf("b"), "Абонемент 2");
  ASSERT_EQ(navigator_.depth(), 1u);
  EXPECT_EQ(navigator_.get_visible_child(), layout_.detailPage());

  layout_.recordDeleted("c");
  EXPECT_EQ(navigator_.depth(), 1u) << "another record's deletion keeps this page";

  deleteButton_->clicked();
  EXPECT_EQ(deletes_, 1);
  EXPECT_EQ(navigator_.depth(), 0u);
  EXPECT_EQ(navigator_.get_visible_child(), &page_);
  EXPECT_EQ(layout_.openRecordId(), "");
  testing::settle();
  EXPECT_EQ(navigator_.get_children().size(), 1u) << "the closed page is gone, not just hidden";
}

// The back button of the pushed page closes it, and can be found by its name.
TEST_F(ListDetail, BackButtonClosesThePushedPage) {
  showAt(800);
  layout_.openDetail("a", detailOf("a"), "Абонемент 1");
  testing::settle();
  Gtk::Button* back = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_accessible()->get_name() == "Назад") back = b;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) find(*child);
    }
  };
  find(*layout_.detailPage());
  ASSERT_NE(back, nullptr);
  back->clicked();
  EXPECT_EQ(navigator_.depth(), 0u);
  EXPECT_EQ(layout_.openRecordId(), "");
}

// Wide: the detail shows in the pane; deleting its record brings the
// placeholder back, and nothing is pushed.
TEST_F(ListDetail, PaneFallsBackToThePlaceholderAfterADelete) {
  showAt(1280);
  layout_.openDetail("a", detailOf("a"), "Абонемент 1");
  EXPECT_EQ(navigator_.depth(), 0u);
  testing::settle();
  EXPECT_FALSE(placeholder_.get_mapped());
  deleteButton_->clicked();
  testing::settle();
  EXPECT_TRUE(placeholder_.get_mapped());
  EXPECT_EQ(layout_.detailPane().get_children().size(), 1u);
}

// The window width that the layouts follow is that of the window's content,
// whatever part of it a widget fills and whatever frame the window draws
// around it (here a header bar, as a desktop's decorations drawn by the
// window itself): a content of 1199 shows the list alone, 1200 side by side.
TEST(WindowWidth, IsTheWidthOfTheWindowsContent) {
  AppTheme::apply(Brightness::light);
  Gtk::Window window;
  Gtk::HeaderBar bar;
  bar.set_title("Клемвора");
  window.set_titlebar(bar);
  Gtk::Box content(Gtk::ORIENTATION_HORIZONTAL);
  Gtk::Box sidebar(Gtk::ORIENTATION_VERTICAL);
  sidebar.set_size_request(320, -1);
  Gtk::Box list(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label placeholder("Выберите абонемент, чтобы увидеть детали");
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  StackPageNavigator navigator(page);
  AdaptiveListDetailLayout layout(list, placeholder, navigator);
  page.pack_start(layout, true, true);
  content.pack_start(sidebar, false, false);
  content.pack_start(navigator, true, true);
  window.add(content);
  window.show_all();
  for (const int wanted : {1199, 1200, 1199}) {
    SCOPED_TRACE(wanted);
    // The window's own size counts its frame: grow it until the content is as wanted.
    int request = wanted;
    for (int attempt = 0; attempt < 5 && content.get_allocated_width() != wanted; ++attempt) {
      window.resize(request, 600);
      testing::runUntil([&] { return content.get_allocated_width() > 1 && window.get_allocated_width() >= request; });
      testing::settle();
      request += wanted - content.get_allocated_width();
    }
    ASSERT_EQ(content.get_allocated_width(), wanted);
    EXPECT_EQ(windowWidth(layout), wanted) << "not the page's own width, nor the frame's";
    EXPECT_TRUE(testing::runUntil([&] { return layout.isSideBySide() == (wanted > 1199); }));
  }
  window.remove();
}

}  // namespace
}  // namespace klemvora
