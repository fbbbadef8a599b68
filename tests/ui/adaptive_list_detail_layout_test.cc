// The list/detail layout at the window widths where it changes, and the
// detail page that closes once its record is deleted.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/presentation/layouts/adaptive_list_detail_layout.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/theme/app_theme.h"
#include "core/theme/window_width.h"
#include "ui/page_host.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

class ListDetail : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::apply(Brightness::light);
    list_.pack_start(tile_, false, false);
    page_.pack_start(layout_, true, true);
    window_.add(host_.view());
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

  // A detail with a delete button that deletes its record, as a detail view
  // does, and on a pushed page a back button.
  AdaptiveListDetailLayout::DetailBuilder detailOf(const std::string& id) {
    return [this, id](std::function<void()> back) -> Gtk::Widget& {
      backs_.push_back(static_cast<bool>(back));
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      if (back) {
        auto* button = Gtk::make_managed<Gtk::Button>("Назад");
        button->signal_clicked().connect(back);
        box->pack_start(*button, false, false);
        backButton_ = button;
      }
      auto* remove = Gtk::make_managed<Gtk::Button>("Удалить");
      remove->signal_clicked().connect([this, id] {
        ++deletes_;
        layout_.recordDeleted(id);
      });
      box->pack_start(*remove, false, false);
      deleteButton_ = remove;
      return *box;
    };
  }

  Gtk::Window window_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  AppExpressiveListTile tile_{{.title = "Абонемент 1"}};
  Gtk::Label placeholder_{"Выберите абонемент, чтобы увидеть детали"};
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  testing::PageHost host_{page_};
  AdaptiveListDetailLayout layout_{list_, placeholder_, host_.pages()};
  Gtk::Button* deleteButton_ = nullptr;
  Gtk::Button* backButton_ = nullptr;
  std::vector<bool> backs_;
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

// Narrow: the detail opens on a pushed page (an anonymous page of the
// router), which closes itself when its record is deleted; deleting another
// record leaves it open. Opening another record replaces the page, so going
// back returns to the list.
TEST_F(ListDetail, PushedDetailPageClosesAfterItsRecordIsDeleted) {
  showAt(1000);
  layout_.openDetail("a", "Абонемент 1", detailOf("a"));
  layout_.openDetail("b", "Абонемент 2", detailOf("b"));
  ASSERT_EQ(host_.depth(), 1u) << "the second record's page took the first one's place";
  EXPECT_EQ(host_.router().top().kind, Page::Kind::anonymous);
  EXPECT_EQ(backs_, (std::vector<bool>{true, true})) << "a pushed detail gets the way back";
  testing::settle();
  EXPECT_TRUE(layout_.detailPage()->get_mapped());
  EXPECT_FALSE(list_.get_mapped());

  layout_.recordDeleted("c");
  EXPECT_EQ(host_.depth(), 1u) << "another record's deletion keeps this page";

  int closedByUser = 0;
  layout_.signalDetailClosed().connect([&] { ++closedByUser; });
  deleteButton_->clicked();
  EXPECT_EQ(deletes_, 1);
  EXPECT_EQ(host_.depth(), 0u);
  EXPECT_EQ(layout_.openRecordId(), "");
  EXPECT_EQ(layout_.detailPage(), nullptr);
  EXPECT_EQ(closedByUser, 0) << "the layout closed it itself";
  testing::settle();
  EXPECT_TRUE(list_.get_mapped());
  EXPECT_EQ(host_.view().get_children().size(), 1u) << "the closed page is gone, not just hidden";
}

// The pushed page goes by its back button or by the router's own "back" (as
// Escape does); either way the layout forgets the record and says so.
TEST_F(ListDetail, LeavingThePushedPageClosesTheDetail) {
  showAt(800);
  int closed = 0;
  layout_.signalDetailClosed().connect([&] { ++closed; });
  layout_.openDetail("a", "Абонемент 1", detailOf("a"));
  testing::settle();
  ASSERT_NE(backButton_, nullptr);
  EXPECT_EQ(host_.view().get_visible_child()->get_accessible()->get_name(), "Абонемент 1");
  backButton_->clicked();
  EXPECT_EQ(host_.depth(), 0u);
  EXPECT_EQ(layout_.openRecordId(), "");
  EXPECT_EQ(closed, 1);

  layout_.openDetail("b", "Абонемент 2", detailOf("b"));
  ASSERT_TRUE(host_.router().pop());
  EXPECT_EQ(layout_.openRecordId(), "");
  EXPECT_EQ(layout_.detailPage(), nullptr);
  EXPECT_EQ(closed, 2);
}

// Wide: the detail shows in the pane without a way back; deleting its
// record brings the placeholder back, and nothing is pushed. Narrowing the
// window with a detail open closes it rather than hiding it.
TEST_F(ListDetail, PaneFallsBackToThePlaceholderAfterADelete) {
  showAt(1280);
  layout_.openDetail("a", "Абонемент 1", detailOf("a"));
  EXPECT_EQ(host_.depth(), 0u);
  EXPECT_EQ(backs_, std::vector<bool>{false});
  testing::settle();
  EXPECT_FALSE(placeholder_.get_mapped());
  deleteButton_->clicked();
  testing::settle();
  EXPECT_TRUE(placeholder_.get_mapped());
  EXPECT_EQ(layout_.detailPane().get_children().size(), 1u);

  layout_.openDetail("b", "Абонемент 2", detailOf("b"));
  int closed = 0;
  layout_.signalDetailClosed().connect([&] { ++closed; });
  showAt(1000);
  EXPECT_EQ(layout_.openRecordId(), "");
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(host_.depth(), 0u) << "no page is pushed for the closed detail";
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
  testing::PageHost host(page);
  AdaptiveListDetailLayout layout(list, placeholder, host.pages());
  page.pack_start(layout, true, true);
  content.pack_start(sidebar, false, false);
  content.pack_start(host.view(), true, true);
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
