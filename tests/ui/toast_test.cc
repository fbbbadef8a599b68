// Toasts on the root view: colours by kind, stacking without replacing, each
// on its own timer, the close icon, and the layer order above dialogs.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "core/presentation/app_overlay_host.h"
#include "core/presentation/snack_bar_service.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/theme/app_theme.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using Messages = std::vector<Glib::ustring>;

// Time for the toasts' timers that moves only when the test moves it, so
// no test waits for a toast's lifetime or depends on the machine's load.
class ManualClock {
 public:
  AppOverlayHost::ToastTimer timer() {
    return [this](std::chrono::milliseconds wait, std::function<void()> done) {
      auto alarm = std::make_shared<sigc::signal<void()>>();
      sigc::connection connection = alarm->connect(std::move(done));
      alarms_.push_back({now_ + wait, std::move(alarm)});
      return connection;
    };
  }

  // Moves the time on by `step`, ringing every timer due by then in turn.
  void advance(std::chrono::milliseconds step) {
    const auto until = now_ + step;
    while (true) {
      const auto due = std::min_element(alarms_.begin(), alarms_.end(),
                                        [](const Alarm& a, const Alarm& b) { return a.at < b.at; });
      if (due == alarms_.end() || due->at > until) break;
      now_ = due->at;
      const auto alarm = due->alarm;
      alarms_.erase(due);
      alarm->emit();
    }
    now_ = until;
  }

 private:
  struct Alarm {
    std::chrono::milliseconds at;
    std::shared_ptr<sigc::signal<void()>> alarm;
  };
  std::chrono::milliseconds now_{0};
  std::vector<Alarm> alarms_;
};

class Toasts : public ::testing::Test {
 protected:
  static constexpr auto kLifetime = 4000ms;

  void SetUp() override {
    AppTheme::apply(Brightness::light);
    host_ = std::make_unique<AppOverlayHost>(kLifetime, clock_.timer());
    host_->setContent(page_);
    page_.pack_start(pageButton_, false, false);
    window_.set_default_size(800, 600);
    window_.add(*host_);
    window_.show_all();
    ASSERT_TRUE(testing::runUntil([this] { return host_->get_allocated_width() == 800; }));
  }
  void TearDown() override {
    window_.remove();
    host_.reset();
    AppTheme::apply(Brightness::light);
    testing::settle();
  }

  ManualClock clock_;
  Gtk::Window window_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button pageButton_{"Страница"};
  std::unique_ptr<AppOverlayHost> host_;
};

TEST(ToastLifetime, IsFourSecondsByDefault) {
  EXPECT_EQ(AppOverlayHost().toastDuration(), 4000ms);
}

// Each kind takes its colours from the scheme of the theme in effect.
TEST_F(Toasts, ColoursFollowTheKindAndTheTheme) {
  struct Case {
    const char* name;
    void (SnackBarService::*show)(const Glib::ustring&) const;
    Rgb ColorScheme::*background;
    Rgb ColorScheme::*foreground;
  };
  const Case cases[] = {
      {"success", &SnackBarService::showSuccess, &ColorScheme::primary, &ColorScheme::onPrimary},
      {"error", &SnackBarService::showError, &ColorScheme::error, &ColorScheme::onError},
      {"default", &SnackBarService::showDefault, &ColorScheme::inverseSurface, &ColorScheme::onInverseSurface},
  };
  const SnackBarService service(host_->handle());
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    AppTheme::apply(brightness);
    const ColorScheme scheme = AppTheme::scheme(brightness);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (brightness == Brightness::dark ? " (dark)" : " (light)"));
      (service.*c.show)("Сохранено");
      Gtk::Widget* box = host_->toastBox(0);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(testing::cssColor(*box, "background-color"), (scheme.*c.background).css());
      EXPECT_EQ(testing::cssColor(*box, "color"), (scheme.*c.foreground).css());
      EXPECT_EQ(testing::cssColor(*host_->toastCloseButton(0), "color"), (scheme.*c.foreground).css());
    }
  }
  // Without colours, a toast is the neutral dark box with white text.
  service.showSnackBar(ToastStyle::neutral, "Готово");
  EXPECT_EQ(testing::cssColor(*host_->toastBox(0), "color"), "#ffffff");
}

// A second toast stacks above the first instead of replacing it, and each
// leaves on its own timer: the first's timer is not restarted by the second.
TEST_F(Toasts, StackWithoutReplacingAndLeaveOnTheirOwnTimers) {
  const SnackBarService service(host_->handle());
  service.showSuccess("Первое");
  clock_.advance(kLifetime / 2);
  service.showError("Второе");
  EXPECT_EQ(host_->toastMessages(), (Messages{"Второе", "Первое"}));
  // Once the newer one has slid in, it stands above the older one.
  const auto stacked = [this] {
    Gtk::Widget* newest = host_->toastBox(0);
    Gtk::Widget* older = host_->toastBox(1);
    if (newest == nullptr || older == nullptr || newest->get_allocated_height() <= 1) return false;
    int newestX = 0;
    int newestY = 0;
    int olderX = 0;
    int olderY = 0;
    newest->translate_coordinates(*host_, 0, 0, newestX, newestY);
    older->translate_coordinates(*host_, 0, 0, olderX, olderY);
    return newestY + newest->get_allocated_height() <= olderY;
  };
  EXPECT_TRUE(testing::runUntil(stacked)) << "the newer toast stands above the older one";

  clock_.advance(kLifetime / 2 - 1ms);
  EXPECT_EQ(host_->toastMessages(), (Messages{"Второе", "Первое"})) << "a toast stays its whole lifetime";
  clock_.advance(1ms);
  EXPECT_EQ(host_->toastMessages(), Messages{"Второе"}) << "the first toast kept its own timer";
  clock_.advance(kLifetime / 2 - 1ms);
  EXPECT_EQ(host_->toastMessages(), Messages{"Второе"});
  clock_.advance(1ms);
  EXPECT_TRUE(host_->toastMessages().empty());
  ASSERT_TRUE(testing::runUntil([this] { return host_->toastBox(0) == nullptr; }));
}

// The close icon removes its toast at once and only that one; the timer that
// fires later finds nothing to do.
TEST_F(Toasts, CloseIconRemovesItsToastOnly) {
  const SnackBarService service(host_->handle());
  service.showDefault("Номер скопирован в буфер обмена");
  service.showSuccess("Сохранено");
  Gtk::Button* close = host_->toastCloseButton(1);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(accessibleName(*close), close->get_tooltip_text());
  EXPECT_FALSE(accessibleName(*close).empty());
  EXPECT_TRUE(close->get_can_focus()) << "the close icon is reachable by keyboard";
  close->clicked();
  close->clicked();  // a second click while it leaves changes nothing
  EXPECT_EQ(host_->toastMessages(), Messages{"Сохранено"});
  // Both timers ring, the closed toast's to no effect.
  clock_.advance(kLifetime);
  EXPECT_TRUE(host_->toastMessages().empty());
  ASSERT_TRUE(testing::runUntil([this] { return host_->toastBox(0) == nullptr; }));
}

// Toasts are drawn above dialogs and sheets, also those opened after the
// toast, and a toast shown from a dialog stays when the dialog closes.
TEST_F(Toasts, StayAboveDialogsAndOutliveThem) {
  const SnackBarService service(host_->handle());
  Gtk::Button save("Сохранить");
  save.signal_clicked().connect([&service] { service.showSuccess("Организация создана"); });
  host_->showDialog(save);
  save.clicked();
  Gtk::Label sheet("Лист");
  host_->showDialog(sheet, DialogPlacement::bottom);
  EXPECT_EQ(host_->dialogCount(), 2u);

  const auto layers = host_->get_children();
  Gtk::Widget* toastLayer = host_->toastBox(0)->get_parent()->get_parent();
  ASSERT_FALSE(layers.empty());
  EXPECT_EQ(layers.back(), toastLayer) << "the toast layer is the topmost layer";

  host_->closeDialog(sheet);
  host_->closeDialog(save);
  EXPECT_EQ(host_->dialogCount(), 0u);
  testing::settle();
  // However long that took: the toast's time has not moved.
  EXPECT_EQ(host_->toastMessages(), Messages{"Организация создана"});
  EXPECT_EQ(save.get_parent(), nullptr) << "a caller-owned dialog is handed back";
}

// While a dialog is open, Tab moves only within it.
TEST_F(Toasts, KeyboardStaysInsideTheOpenDialog) {
  Gtk::Box dialog(Gtk::ORIENTATION_VERTICAL);
  Gtk::Entry name;
  Gtk::Button ok("Готово");
  dialog.pack_start(name);
  dialog.pack_start(ok);
  host_->showDialog(dialog);
  testing::settle();
  for (int i = 0; i < 6; ++i) {
    window_.child_focus(Gtk::DIR_TAB_FORWARD);
    Gtk::Widget* focus = window_.get_focus();
    EXPECT_TRUE(focus == &name || focus == &ok) << "step " << i;
  }
  host_->closeDialog(dialog);
}

// Escape and a click on the scrim dismiss a dialog only when it asked for
// them, and the dismissal runs after the event, not inside it.
TEST_F(Toasts, DialogsAreDismissedOnlyTheWaysTheyAskedFor) {
  struct Case {
    const char* name;
    DialogDismissal ways;
    bool byEscape;
    bool byClickOutside;
  } cases[] = {
      {"neither", {}, false, false},
      {"escape only", {.onEscape = true}, true, false},
      {"both", {.onEscape = true, .onClickOutside = true}, true, true},
  };
  for (const Case& c : cases) {
    for (const bool useEscape : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (useEscape ? ", Escape" : ", click outside"));
      Gtk::Box dialog(Gtk::ORIENTATION_VERTICAL);
      Gtk::Entry name;
      dialog.pack_start(name);
      int dismissed = 0;
      DialogDismissal ways = c.ways;
      ways.dismiss = [&] {
        ++dismissed;
        host_->closeDialog(dialog);
      };
      host_->showDialog(dialog, DialogPlacement::center, ways);
      testing::settle();
      name.grab_focus();
      auto* scrim = dialog.get_parent()->get_parent();
      ASSERT_NE(scrim, nullptr);

      GdkEvent* event = nullptr;
      if (useEscape) {
        event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
        event->key.keyval = GDK_KEY_Escape;
        gtk_window_propagate_key_event(window_.gobj(), &event->key);
      } else {
        event = gdk_event_new(GDK_BUTTON_RELEASE);
        event->button.window = GDK_WINDOW(g_object_ref(scrim->get_window()->gobj()));
        event->button.button = GDK_BUTTON_PRIMARY;
        event->button.x = 2;  // the top-left corner: outside the centred dialog
        event->button.y = 2;
        scrim->event(event);
      }
      gdk_event_free(event);
      EXPECT_EQ(dismissed, 0) << "never inside the event itself";
      testing::settle();
      const bool expected = useEscape ? c.byEscape : c.byClickOutside;
      EXPECT_EQ(dismissed, expected ? 1 : 0);
      EXPECT_EQ(host_->dialogCount(), expected ? 0u : 1u);
      host_->closeDialog(dialog);
    }
  }
}

// A toast takes its whole place whatever its text: 16 from the window's
// sides up to 512 wide, centred, 24 above the bottom. Its shadow fades out
// inside the layer that clips the toast, instead of ending in a hard edge.
struct ToastPlaceCase {
  const char* name;
  int windowWidth;
  const char* message;
  int boxWidth;
};

void PrintTo(const ToastPlaceCase& c, std::ostream* os) { *os << c.name; }

class ToastPlace : public ::testing::TestWithParam<ToastPlaceCase> {
 protected:
  void SetUp() override {
    AppTheme::apply(Brightness::light);
    host_.setContent(page_);
    window_.set_default_size(GetParam().windowWidth, 600);
    window_.add(host_);
    window_.show_all();
    ASSERT_TRUE(testing::runUntil([this] { return host_.get_allocated_width() == GetParam().windowWidth; }));
  }
  void TearDown() override {
    window_.remove();
    testing::settle();
  }

  ManualClock clock_;
  Gtk::Window window_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  // Long enough that no toast leaves while a loaded machine measures it.
  AppOverlayHost host_{std::chrono::hours(1)};
};

// The share of `surface`'s border pixels (its outermost rows and columns)
// that are not fully transparent.
int opaqueBorderPixels(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  const int width = surface->get_width();
  const int height = surface->get_height();
  const auto alpha = [&](int x, int y) { return surface->get_data()[y * surface->get_stride() + x * 4 + 3]; };
  int count = 0;
  for (int x = 0; x < width; ++x) count += (alpha(x, 0) != 0) + (alpha(x, height - 1) != 0);
  for (int y = 0; y < height; ++y) count += (alpha(0, y) != 0) + (alpha(width - 1, y) != 0);
  return count;
}

TEST_P(ToastPlace, TakesItsWidthWithAWholeShadow) {
  const ToastPlaceCase& c = GetParam();
  SnackBarService(host_.handle()).showDefault(c.message);
  Gtk::Widget* box = host_.toastBox(0);
  ASSERT_NE(box, nullptr);
  auto* revealer = dynamic_cast<Gtk::Revealer*>(box->get_parent());
  ASSERT_NE(revealer, nullptr);
  // Until the slide-in has ended and the toast stands in its place.
  const auto bottom = [&] {
    int x = 0;
    int y = 0;
    return box->translate_coordinates(host_, 0, 0, x, y) ? y + box->get_allocated_height() : -1;
  };
  ASSERT_TRUE(testing::runUntil([&] {
    return revealer->get_child_revealed() && bottom() == host_.get_allocated_height() - 24;
  })) << bottom();
  testing::settle();

  EXPECT_EQ(box->get_allocated_width(), c.boxWidth);
  int x = 0;
  int y = 0;
  ASSERT_TRUE(box->translate_coordinates(host_, 0, 0, x, y));
  EXPECT_NEAR(x, (c.windowWidth - c.boxWidth) / 2, 1) << "centred";
  EXPECT_EQ(y + box->get_allocated_height(), host_.get_allocated_height() - 24);
  Gtk::Button* close = host_.toastCloseButton(0);
  ASSERT_NE(close, nullptr);
  int closeX = 0;
  ASSERT_TRUE(close->translate_coordinates(*box, 0, 0, closeX, y));
  EXPECT_EQ(closeX + close->get_allocated_width(), c.boxWidth - 16) << "the close icon stands at the right";

  // What the revealer shows, drawn on its own: the shadow must have faded
  // out before the revealer's edges, and be there below the box.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, revealer->get_allocated_width(),
                                             revealer->get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(revealer->gobj()), cr->cobj());
  surface->flush();
  EXPECT_EQ(opaqueBorderPixels(surface), 0) << "the shadow is cut off at the toast layer's edge";
  int boxInRevealerX = 0;
  int boxInRevealerY = 0;
  ASSERT_TRUE(box->translate_coordinates(*revealer, 0, 0, boxInRevealerX, boxInRevealerY));
  const int belowBox = boxInRevealerY + box->get_allocated_height() + 3;
  ASSERT_LT(belowBox, surface->get_height());
  EXPECT_NE(surface->get_data()[belowBox * surface->get_stride() + (boxInRevealerX + c.boxWidth / 2) * 4 + 3], 0)
      << "the shadow is drawn below the box";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToastPlace,
    ::testing::Values(ToastPlaceCase{"ShortMessageWideWindow", 800, "Готово", 512},
                      ToastPlaceCase{"LongMessageWideWindow", 800,
                                     "Не удалось открыть ссылку: браузер не ответил, попробуйте ещё раз позже, "
                                     "когда он будет запущен и готов открыть адрес руководства",
                                     512},
                      ToastPlaceCase{"ShortMessageNarrowWindow", 400, "Готово", 368}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the root view exists and after it is gone, messages are dropped.
TEST(SnackBarServiceWithoutRoot, DropsMessagesSilently) {
  SnackBarService({}).showError("Ошибка");
  AppOverlayHost::Handle handle;
  {
    AppOverlayHost host;
    handle = host.handle();
  }
  SnackBarService(handle).showSuccess("Сохранено");
  SUCCEED();
}

}  // namespace
}  // namespace klemvora
