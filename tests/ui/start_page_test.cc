// The pages before the root view: in the theme's colours with readable
// contrast, in Russian, one for each cause start-up can stop on.

#include "app/start_page.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/di/encryption_key_manager.h"
#include "platform/errors.h"
#include "core/theme/app_theme.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

// Builds a start page for each start-up failure and checks its colours and wording in both themes.
// everyFailure passes typed exceptions through the application's own describe functions, so the
// tests see the same titles and texts as a user. The first test shows each page in a window and
// reads back its computed colours. The second, disabled by default, saves pictures of those pages
// and of the waiting page. Both set the theme through the static AppTheme and end by going back to
// light.
struct NamedFailure {
  // Names the page in a failed check's trace and in its picture's file name, so it must be unique
  // and fit for a path.
  std::string name;
  StartFailure failure;
};

// Every page start-up can end on, as the application words them.
std::vector<NamedFailure> everyFailure() {
  const std::filesystem::path folder = "/home/user/.local/share/" KV_APP_ID;
  // The auto parameter keeps the concrete error type; a base-class parameter would slice the error
  // before make_exception_ptr stores it.
  const auto key = [](auto error) { return describeKeyFailure(std::make_exception_ptr(error)); };
  const auto system = [&](auto error) { return describeSystemDatabaseFailure(std::make_exception_ptr(error), folder); };
  return {
      {"key-store-unavailable",
       key(SecureStoreError("unavailable", "Could not connect: No such file or directory"))},
      {"key-store-timeout", key(SecureStoreError("timeout", "Хранилище ключей не ответило за 8 с"))},
      {"key-missing", key(StateError(kSystemKeyMissingMessage))},
      {"fallback-too-short",
       key(InvalidDataError("Резервный ключ systemKeyFallback в файле /etc/klemvora/system-key-fallback короче 44 "
                            "знаков, и Клемвора его не использует. Запишите в этот файл ключ не короче ключей, "
                            "которые Клемвора создаёт сама (44 знака base64url)."))},
      {"system-db-damaged", system(DatabaseError(SQLITE_NOTADB, SQLITE_NOTADB, "file is not a database"))},
      {"system-db-empty-beside-organizations",
       system(DamagedFileError("Файл системной базы данных " + (folder / "system_db.sqlite").string() +
                               " пуст, а рядом с ним лежат файлы организаций (3). Пустой список организаций не "
                               "создан, чтобы они не пропали из виду; файлы оставлены как есть. Восстановите "
                               "system_db.sqlite из копии."))},
      {"system-db-unreadable", system(DatabaseError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, "unable to open database file"))},
      {"data-folder", describeDataFolderFailure(std::make_exception_ptr(StateError("Permission denied")), folder)},
  };
}

// Both colours must be written "#rrggbb": "#ff8000" parses to 255, 128, 0. Another form, such as
// "rgb(...)", makes std::stoi throw.
double contrast(const std::string& a, const std::string& b) {
  const auto parse = [](const std::string& css) {
    return Rgb{static_cast<std::uint8_t>(std::stoi(css.substr(1, 2), nullptr, 16)),
               static_cast<std::uint8_t>(std::stoi(css.substr(3, 2), nullptr, 16)),
               static_cast<std::uint8_t>(std::stoi(css.substr(5, 2), nullptr, 16))};
  };
  return contrastRatio(parse(a), parse(b));
}

TEST(StartPage, ErrorPageWearsTheThemeWithReadableContrast) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    AppTheme::apply(brightness);
    const ColorScheme scheme = AppTheme::scheme(brightness);
    for (const NamedFailure& each : everyFailure()) {
      // A failed EXPECT does not end the loop, so the trace has to say which page it came from.
      SCOPED_TRACE(each.name);
      Gtk::Window window;
      StartPage page(each.failure);
      window.add(page);
      window.show_all();
      testing::settle();
      EXPECT_EQ(testing::cssColor(page, "background-color"), scheme.surface.css());
      auto& title = const_cast<Gtk::Label&>(page.titleLabel());
      auto& text = const_cast<Gtk::Label&>(page.textLabel());
      // The surface colour can stand for the background here because the check above compares it
      // with the page's real one.
      EXPECT_GE(contrast(testing::cssColor(title, "color"), scheme.surface.css()), 7.0);
      EXPECT_GE(contrast(testing::cssColor(text, "color"), scheme.surface.css()), 7.0);
      EXPECT_EQ(title.get_text(), each.failure.title);
      // Russian words only: the English cause stays on standard error.
      EXPECT_EQ(std::string(text.get_text()).find("No such file"), std::string::npos);
      // This cause goes in with system-db-damaged, so that is the page this check is really about.
      EXPECT_EQ(std::string(text.get_text()).find("not a database"), std::string::npos);
      // The page is declared after the window and so destroyed first; it is taken out while both
      // still exist.
      window.remove();
    }
  }
  // The loop ends on dark, which would otherwise carry over to later tests in the same process.
  AppTheme::apply(Brightness::light);
}

// Not a check but a look: each error page and the waiting page, light and
// dark, 1280 and 800 wide, into $KV_SHOT_DIR.
TEST(StartPage, DISABLED_Screenshots) {
  std::string dir;
  // A fatal failure inside a helper only returns from the helper; this wrapper ends the test too.
  ASSERT_NO_FATAL_FAILURE(testing::shotDir(dir));
  std::vector<NamedFailure> pages = everyFailure();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    AppTheme::apply(brightness);
    for (const int width : {1280, 800}) {
      const std::string suffix =
          std::string(brightness == Brightness::dark ? "-dark-" : "-light-") + std::to_string(width) + ".png";
      // The bound is inclusive on purpose: with eight failures, index 8 is the waiting page.
      for (std::size_t i = 0; i <= pages.size(); ++i) {
        Gtk::Window window;
        window.set_default_size(width, 720);
        std::unique_ptr<StartPage> page = i < pages.size()
                                              ? std::make_unique<StartPage>(pages[i].failure)
                                              : std::make_unique<StartPage>("Получение ключа из хранилища ключей…");
        window.add(*page);
        window.show_all();
        // The condition is never true, so this runs the main loop for the full 150 ms before the
        // picture is taken.
        testing::runUntil([] { return false; }, std::chrono::milliseconds(150));
        testing::settle();
        // For example, start-key-missing-dark-800.png.
        testing::savePicture(window, dir + "/start-" + (i < pages.size() ? pages[i].name : "waiting") + suffix);
        window.remove();
      }
    }
  }
  AppTheme::apply(Brightness::light);
}

}  // namespace
}  // namespace klemvora
