// Not a check but a look: renders a sample list page with tiles, banners,
// buttons and toasts in the light and the dark theme and saves the pictures
// into $KV_SHOT_DIR. Run it on purpose:
//   KV_SHOT_DIR=/tmp/shots scripts/with-test-session.sh build-ui/tests/ui_tests
//     --gtest_also_run_disabled_tests --gtest_filter='Gallery.*'

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <string>

#include "core/presentation/app_overlay_host.h"
#include "core/presentation/layouts/adaptive_list_detail_layout.h"
#include "core/presentation/snack_bar_service.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/theme/app_theme.h"
#include "ui/page_host.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;

// The image is managed: the container it is put into will own and delete it, so a returned icon
// must be placed in one. The same holds for `heading`.
Gtk::Widget& icon(const char* name) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  // An explicit pixel size overrides the toolbar size given above, so the icon is 24 pixels
  // whatever the theme says about toolbar icons.
  image->set_pixel_size(24);
  return *image;
}

Gtk::Label& heading(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0.0f);
  label->set_margin_top(12);
  label->set_margin_bottom(8);
  label->set_margin_start(4);
  return *label;
}

// Builds the whole sample page anew for one theme, waits until it has settled, and saves one
// picture. The theme is applied before a widget exists. `ASSERT_TRUE` inside leaves this function
// only, not the test that called it.
void shoot(Brightness brightness, const std::string& file) {
  AppTheme::apply(brightness);
  Gtk::Window window;
  window.set_default_size(1280, 800);
  AppOverlayHost host(10s);

  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  list->set_margin_start(16);
  list->set_margin_end(16);
  list->set_margin_top(8);
  list->pack_start(*Gtk::make_managed<InlineBanner>("Занятие удалено.", InlineBannerColor::primary), false, false);
  list->pack_start(heading("Ученики"), false, false);
  const char* names[] = {"Иван Петров", "Мария Соколова", "Алексей Смирнов", "Ольга Кузнецова"};
  const char* phones[] = {"+7 900 123-45-67", "", "+7 912 000-11-22", "Долг: 1 500 ₽"};
  // `names` and `phones` are read by the same index, so both need an entry for each of the four
  // rounds. The flags show the variants of a tile: row 0 is the first of its group, row 1 is
  // selected and has an empty subtitle, row 3 is the last.
  for (int i = 0; i < 4; ++i) {
    auto* more = Gtk::make_managed<AppIconButton>("view-more-symbolic", "Действия");
    list->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                         .title = names[i],
                         .subtitle = phones[i],
                         .leading = &icon("avatar-default-symbolic"),
                         .trailing = more,
                         .onTap = [] {},
                         .selected = i == 1,
                         .isFirst = i == 0,
                         .isLast = i == 3}),
                     false, false);
  }
  list->pack_start(heading("Настройки"), false, false);
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_active(true);
  // A group of one: the tile is first and last at once, unlike the four above.
  list->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                       .title = "Проверять обновления", .trailing = toggle, .isFirst = true, .isLast = true}),
                   false, false);
  list->pack_start(*Gtk::make_managed<InlineBanner>("Организации не найдены. Создайте первую организацию.",
                                                    InlineBannerColor::secondary),
                   false, false, 8);
  list->pack_start(*Gtk::make_managed<InlineBanner>("Не удалось открыть базу данных.", InlineBannerColor::error),
                   false, false);
  list->pack_start(*Gtk::make_managed<InlineBanner>("Новая версия доступна.", InlineBannerColor::tertiary),
                   false, false, 8);

  Gtk::Label placeholder("Выберите ученика, чтобы увидеть детали");
  placeholder.get_style_context()->add_class("kv-placeholder");
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  // The page host gets the box while it is still empty, because the layout needs `pages.pages()`
  // to be built and is packed into the box afterwards.
  testing::PageHost pages(page);
  AdaptiveListDetailLayout layout(*list, placeholder, pages.pages());
  page.pack_start(layout, true, true);
  host.setContent(pages.view());
  window.add(host);
  window.show_all();
  // The window needs some turns of the main loop before it has its real width. The detail is
  // opened once the layout shows two panes, so that the list and the detail stand in the same
  // picture.
  ASSERT_TRUE(testing::runUntil([&] { return layout.isSideBySide(); }));

  auto* detail = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  detail->set_margin_start(24);
  detail->set_margin_end(24);
  detail->set_margin_top(24);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  card->get_style_context()->add_class("kv-card");
  card->pack_start(*Gtk::make_managed<Gtk::Label>("Мария Соколова", 0.0f, 0.5f), false, false);
  card->pack_start(*Gtk::make_managed<Gtk::Label>("Баланс: 2 000 ₽ · Бонусы: 150", 0.0f, 0.5f), false, false);
  detail->pack_start(*card, false, false);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Each pair is a button's text and the style class that gives it its look.
  for (auto [text, cls] : {std::pair{"Сохранить", "kv-filled-button"}, std::pair{"Продать абонемент", "kv-tonal"},
                           std::pair{"Отмена", "kv-text-button"}}) {
    auto* button = Gtk::make_managed<Gtk::Button>(text);
    button->get_style_context()->add_class(cls);
    buttons->pack_start(*button, false, false);
  }
  detail->pack_start(*buttons, false, false);
  // The builder hands over the box made above and ignores the callback it is given. It captures
  // the pointer by value, and the box is managed, so whoever shows it takes it over.
  layout.openDetail("b", "Мария Соколова", [detail](const std::function<void()>&) -> Gtk::Widget& { return *detail; });

  const SnackBarService toasts(host.handle());
  toasts.showDefault("Номер скопирован в буфер обмена");
  toasts.showError("Не удалось сохранить: база данных недоступна. Попробуйте ещё раз через несколько секунд.");
  toasts.showSuccess("Ученик сохранён");
  // The condition is never true, so this is a plain wait of 800 ms with the main loop running,
  // which lets the toasts and the detail finish moving before the picture. The result is false by
  // design and is not checked.
  testing::runUntil([] { return false; }, 800ms);
  testing::settle();

  testing::savePicture(window, file);
  // Locals are destroyed in reverse order: `layout`, `pages`, `page` and `placeholder` go before
  // `host` and `window`. So the window lets go of the host first, and then the host gets an empty
  // box in place of `pages.view()`; otherwise it would still hold the view while its owner is
  // destroyed.
  window.remove();
  host.setContent(*Gtk::make_managed<Gtk::Box>());
}

// Without a usable folder the test stops before drawing. A failed light picture does not stop the
// dark one, since the calls to `shoot` are not wrapped the same way. The theme belongs to no
// single window, so it is set back to light for the tests that follow in the process.
TEST(Gallery, DISABLED_Screenshot) {
  std::string dir;
  ASSERT_NO_FATAL_FAILURE(testing::shotDir(dir));
  shoot(Brightness::light, dir + "/light.png");
  shoot(Brightness::dark, dir + "/dark.png");
  AppTheme::apply(Brightness::light);
}

}  // namespace
}  // namespace klemvora
