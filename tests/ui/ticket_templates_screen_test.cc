// The ticket templates page and the partner program's settings as a user
// meets them: the list with its status filter, the template sheet with its
// unit words, the template's page beside the list or on its own, and the
// settings form. With KV_SHOT_DIR set it saves pictures of them.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/routing/organization_shell.h"
#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_theme.h"
#include "database/app_database.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/partner_settings/data/partner_settings_repository.h"
#include "features/partner_settings/presentation/screens/partner_settings_screen.h"
#include "features/ticket_templates/data/ticket_template_repository.h"
#include "features/ticket_templates/presentation/screens/ticket_templates_screen.h"
#include "features/ticket_templates/presentation/widgets/ticket_template_detail_view.h"
#include "features/ticket_templates/presentation/widgets/ticket_template_form_dialog.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;
using testing::findLabel;
using testing::findMapped;
using testing::runUntil;
using testing::settle;

// One organization with its shell open; its pages by route.
struct OrganizationPages {
  explicit OrganizationPages(int width = 1280) : fixture(width, 720) {
    registry = fixture.container().read(systemOrganizationsRepositoryProvider);
    orgId = registry->create("Студия");
  }

  // The shell of the organization last opened, once it is on the root stack.
  OrganizationShellView* shell() { return openId.empty() ? nullptr : testing::organizationShell(fixture, openId); }
  ProviderContainer* scope() { return openId.empty() ? nullptr : testing::organizationScope(fixture, openId); }
  std::shared_ptr<TenantDatabase> database() {
    ProviderContainer* s = scope();
    if (s == nullptr) return nullptr;
    const auto db = s->read(currentTenantDatabaseProvider);
    return db.hasValue() ? db.value() : nullptr;
  }

  // The page of `route` once it shows with the organization's database open.
  // The page of `route` once it shows in the organization's own shell (not
  // the one it replaces) with the organization's database open.
  template <class Screen>
  Screen& open(const std::string& route, const std::string& id = "") {
    // Another organization is reached through the list, as "Сменить
    // организацию" goes.
    if (!openId.empty() && openId != (id.empty() ? orgId : id)) fixture.go("/");
    openId = id.empty() ? orgId : id;
    fixture.go("/organization/" + openId + "/" + route);
    const auto find = [&]() -> Screen* {
      OrganizationShellView* view = shell();
      if (view == nullptr) return nullptr;
      return dynamic_cast<Screen*>(testing::findWidget(view->widget(), [](Gtk::Widget& w) {
        return dynamic_cast<Screen*>(&w) != nullptr && w.get_mapped();
      }));
    };
    EXPECT_TRUE(runUntil([&] { return find() != nullptr && database() != nullptr; }));
    settle();
    return testing::require(find(), route);
  }

  bool shows(const Glib::ustring& text) { return findLabel(fixture.app(), text) != nullptr; }
  template <class W>
  W* dialog() {
    return findMapped<W>(fixture);
  }

  void shoot(const std::string& name) {
    const char* dir = g_getenv("KV_SHOT_DIR");
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    // A dialog that has just opened is still fading in.
    runUntil([] { return false; }, 600ms);
    settle();
    testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
  }

  AppFixture fixture;
  std::shared_ptr<SystemOrganizationsRepository> registry;
  std::string orgId;
  std::string openId;
};

struct TemplatesPage : OrganizationPages {
  explicit TemplatesPage(int width = 1280) : OrganizationPages(width) {}

  TicketTemplatesScreen& open() {
    screen = &OrganizationPages::open<TicketTemplatesScreen>("ticket-templates");
    waitForList();
    return *screen;
  }
  std::shared_ptr<TicketTemplateRepository> repository() { return scope()->read(ticketTemplateRepositoryProvider); }
  void seed(const std::string& name, std::int64_t status = kTicketTemplateActive, std::int64_t limitValue = 0,
            std::int64_t limitFormat = kLimitFormatDays) {
    repository()->createTicketTemplate(
        {.name = name, .limitFormat = limitFormat, .limitValue = limitValue, .status = status});
  }
  void reload() {
    (void)screen->listDetail().list().refresh();
    waitForList();
  }
  void waitForList() {
    EXPECT_TRUE(runUntil([&] {
      const auto* state = screen->listDetail().current();
      return state != nullptr && !state->isLoading;
    }));
    settle();
  }
  // Each row as "title / subtitle".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (AppExpressiveListTile* tile : screen->listDetail().rows()) {
      std::vector<std::string> texts;
      testing::findWidget(*tile, [&](Gtk::Widget& w) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&w); label != nullptr && !label->get_text().empty()) {
          texts.push_back(label->get_text().raw());
        }
        return false;
      });
      std::string row;
      for (const std::string& text : texts) row += (row.empty() ? "" : " / ") + text;
      out.push_back(row);
    }
    return out;
  }
  TicketTemplateDetailView* detail() { return findMapped<TicketTemplateDetailView>(fixture); }
  TicketTemplateFormDialog& form() {
    EXPECT_TRUE(runUntil([&] { return dialog<TicketTemplateFormDialog>() != nullptr; }));
    return testing::require(dialog<TicketTemplateFormDialog>(), "the template sheet");
  }
  void confirmDelete() {
    testing::require(detail(), "the template's page").deleteButton()->clicked();
    ASSERT_TRUE(runUntil([&] { return dialog<ConfirmDialog>() != nullptr; }));
    dialog<ConfirmDialog>()->confirmButton().clicked();
    settle();
  }

  TicketTemplatesScreen* screen = nullptr;
};

// Types into a field as the keyboard would: one character at a time, each
// through the field's filters.
void type(Gtk::Entry& entry, const Glib::ustring& text) {
  for (const gunichar c : text) {
    int position = entry.get_position();
    entry.insert_text(Glib::ustring(1, c), -1, position);
    entry.set_position(position);
  }
}
void retype(Gtk::Entry& entry, const Glib::ustring& text) {
  entry.set_text("");
  type(entry, text);
}

std::vector<std::string> unitWords(ChoiceButton& units) {
  std::vector<std::string> words;
  for (Gtk::Button* item : units.items()) words.push_back(item->get_label().raw());
  return words;
}

// A new template of "2 недели": a name is all a template needs, the unit's
// words agree with the term as it is typed, and the new row and its page
// show what was stored. An edit hides it, the status filter finds it, a
// second template may not take its name in other letters' case, and the
// pane's delete clears the selection.
TEST(TicketTemplatesPage, AddEditHideFilterAndDelete) {
  TemplatesPage page;
  TicketTemplatesScreen& screen = page.open();
  EXPECT_TRUE(page.shows("Шаблоны не найдены"));
  EXPECT_FALSE(screen.filterCard().get_expanded()) << "the filter card starts collapsed";

  screen.addButton().clicked();
  TicketTemplateFormDialog& form = page.form();
  EXPECT_TRUE(page.shows("Добавить шаблон"));
  // The window's own focus: another test's window may hold the X server's.
  EXPECT_TRUE(runUntil([&] { return form.name().entry().is_focus(); })) << "adding starts in the name";
  EXPECT_EQ(form.price().entry().get_text(), "0");
  EXPECT_EQ(accessibleName(form.limitFormat()), "Единица срока: дней") << "the unit has a name for screen readers";
  type(form.name().entry(), "Йога на месяц");
  form.price().entry().set_position(-1);
  type(form.price().entry(), "5");
  EXPECT_EQ(form.price().entry().get_text(), "5") << "the starting 0 gives way to the digit typed";
  type(form.price().entry(), "0x0");
  EXPECT_EQ(form.price().entry().get_text(), "500") << "letters cannot be typed";
  form.price().entry().set_text("");
  EXPECT_EQ(form.price().error(), "Обязательно для заполнения") << "checked from its first change";
  g_signal_emit_by_name(form.price().entry().gobj(), "insert-at-cursor", "0005");  // a paste
  EXPECT_EQ(form.price().entry().get_text(), "5");
  EXPECT_EQ(form.price().error(), "");

  // The unit's words follow the number typed; the chosen unit stays.
  struct Words {
    const char* typed;
    std::vector<std::string> words;
  };
  const Words table[] = {
      {"1", {"день", "неделя", "месяц"}},     {"3", {"дня", "недели", "месяца"}},
      {"11", {"дней", "недель", "месяцев"}},  {"21", {"день", "неделя", "месяц"}},
      {"", {"дней", "недель", "месяцев"}},    {"2", {"дня", "недели", "месяца"}},
  };
  form.limitFormat().items()[1]->clicked();
  for (const Words& row : table) {
    retype(form.limitValue().entry(), row.typed);
    EXPECT_EQ(unitWords(form.limitFormat()), row.words) << "typed " << row.typed;
    EXPECT_EQ(form.limitFormat().activeId(), "2") << "typed " << row.typed;
  }
  EXPECT_EQ(accessibleName(form.limitFormat()), "Единица срока: недели");
  page.shoot("ticket-template-form");
  form.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<TicketTemplateFormDialog>() == nullptr; }));
  EXPECT_TRUE(runUntil([&] { return page.shows("Шаблон сохранен"); }));
  page.waitForList();
  // The list's rows are built after its reload arrives, a frame later on a busy machine.
  ASSERT_TRUE(runUntil([&] { return page.rows() == std::vector<std::string>{"Йога на месяц / активен"}; }))
      << ::testing::PrintToString(page.rows());

  screen.listDetail().rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; }));
  EXPECT_TRUE(screen.listDetail().rows()[0]->selected());
  for (const char* shown : {"2 недели", "5", "Не ограничено", "Не задано", "активен"}) {
    EXPECT_TRUE(page.shows(shown)) << shown;
  }

  // Edit: hidden now, renamed; the page and the row follow without a reload.
  page.detail()->editButton()->clicked();
  TicketTemplateFormDialog& edit = page.form();
  EXPECT_TRUE(page.shows("Редактировать шаблон"));
  EXPECT_EQ(edit.limitValue().entry().get_text(), "2");
  EXPECT_EQ(edit.limitFormat().activeId(), "2");
  edit.name().entry().set_text("  йога НА месяц ");
  EXPECT_EQ(edit.name().error(), "") << "its own name is no other template's";
  edit.active().set_active(false);
  edit.limitFormat().items()[2]->clicked();
  retype(edit.limitValue().entry(), "1");
  edit.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.shows("1 месяц") && page.shows("скрыт"); }));
  page.waitForList();
  EXPECT_TRUE(runUntil([&] { return page.rows() == std::vector<std::string>{"йога НА месяц / скрыт"}; }))
      << ::testing::PrintToString(page.rows());

  // Another template may not take that name in other letters' case.
  screen.addButton().clicked();
  TicketTemplateFormDialog& second = page.form();
  type(second.name().entry(), " ЙОГА на МЕСЯЦ");
  EXPECT_EQ(second.name().error(), "Это название уже занято");
  second.saveButton().clicked();
  EXPECT_NE(page.dialog<TicketTemplateFormDialog>(), nullptr) << "a taken name saves nothing";
  retype(second.name().entry(), "Разовое");
  second.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<TicketTemplateFormDialog>() == nullptr; }));
  page.waitForList();
  // Names in the database's text order: capital Cyrillic letters first.
  EXPECT_EQ(page.rows(), (std::vector<std::string>{"Разовое / активен", "йога НА месяц / скрыт"}));

  // The status filter.
  screen.filterCard().set_expanded(true);
  screen.statusField().items()[2]->clicked();  // "Скрыт"
  ASSERT_TRUE(runUntil([&] { return screen.listDetail().current()->filter.status == TicketStatusFilter::hidden; }));
  page.waitForList();
  EXPECT_TRUE(runUntil([&] { return page.rows() == std::vector<std::string>{"йога НА месяц / скрыт"}; }))
      << ::testing::PrintToString(page.rows());
  screen.statusField().items()[1]->clicked();  // "Активен"
  ASSERT_TRUE(runUntil([&] { return screen.listDetail().current()->filter.status == TicketStatusFilter::active; }));
  page.waitForList();
  EXPECT_EQ(page.rows(), std::vector<std::string>{"Разовое / активен"});
  screen.resetButton().clicked();
  page.waitForList();
  EXPECT_EQ(page.rows().size(), 2u);
  EXPECT_EQ(accessibleName(screen.statusField()), "Статус шаблона: Все");

  // Delete from the pane: the question names the template; the pane goes
  // back to its placeholder and the row goes.
  screen.listDetail().rows()[1]->activateTile();
  ASSERT_TRUE(runUntil([&] {
    return page.detail() != nullptr && page.detail()->deleteButton() != nullptr && page.shows("1 месяц");
  }));
  page.detail()->deleteButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ConfirmDialog>() != nullptr; }));
  EXPECT_TRUE(page.shows("Удалить шаблон?"));
  EXPECT_TRUE(page.shows("Шаблон абонемента «йога НА месяц» будет удален."));
  page.shoot("ticket-template-delete");
  page.dialog<ConfirmDialog>()->confirmButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.shows("Выберите шаблон, чтобы увидеть детали"); }));
  EXPECT_TRUE(runUntil([&] { return page.shows("Шаблон удален"); }));
  page.waitForList();
  EXPECT_EQ(page.rows(), std::vector<std::string>{"Разовое / активен"});
}

// A sheet taken off the screen while its save runs still reports what the
// save did, and closes nothing that is not its own.
TEST(TicketTemplatesPage, ASheetDismissedWhileSavingReportsTheOutcome) {
  TemplatesPage page;
  TicketTemplatesScreen& screen = page.open();
  screen.addButton().clicked();
  TicketTemplateFormDialog& form = page.form();
  type(form.name().entry(), "Абонемент");
  ASSERT_TRUE(form.validate());
  screen.dialog().close();
  form.save();
  EXPECT_TRUE(runUntil([&] { return page.shows("Шаблон сохранен"); }));
  EXPECT_FALSE(page.shows("Не удалось сохранить шаблон"));
  page.waitForList();
  EXPECT_EQ(page.rows(), std::vector<std::string>{"Абонемент / активен"});
}

class TemplateDeletion : public ::testing::TestWithParam<int> {};

// A template deleted from its page: beside the list at 1200, the pane clears;
// on a page of its own at 1199, the page closes back to the list. Either
// way the row goes.
TEST_P(TemplateDeletion, ReturnsToTheList) {
  const int width = GetParam();
  TemplatesPage page(width);
  page.open();
  page.seed("Утро", kTicketTemplateActive, 14, kLimitFormatDays);
  page.seed("Вечер");
  page.reload();
  ASSERT_EQ(page.rows().size(), 2u);
  page.screen->listDetail().rows()[1]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  EXPECT_TRUE(page.shows("14 дней"));
  const bool wide = width > 1199;
  EXPECT_EQ(page.screen->get_mapped(), wide) << "the list is beside the detail only on a wide window";
  EXPECT_EQ(page.detail()->header().backButton() != nullptr, !wide);
  EXPECT_EQ(page.fixture.router().top().kind, wide ? Page::Kind::route : Page::Kind::anonymous);

  page.confirmDelete();
  ASSERT_TRUE(runUntil([&] { return page.shows("Шаблон удален"); }));
  ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr; }));
  EXPECT_TRUE(page.screen->get_mapped());
  EXPECT_EQ(page.fixture.router().top().kind, Page::Kind::route);
  page.waitForList();
  EXPECT_EQ(page.rows(), std::vector<std::string>{"Вечер / активен"});
}

INSTANTIATE_TEST_SUITE_P(Widths, TemplateDeletion, ::testing::Values(1199, 1200),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

struct PartnerPage : OrganizationPages {
  explicit PartnerPage(int width = 1280) : OrganizationPages(width) {}
  PartnerSettingsScreen& open(const std::string& id = "") {
    return OrganizationPages::open<PartnerSettingsScreen>("partner-settings", id);
  }
  PartnerSetting row() { return database()->partnerSettings().select().at(0); }
};

// A new organization's program is off (0 and 0); the fields take digits
// only, show their messages as typed and keep a bad value from being saved;
// Enter in the days saves, puts the stored values back and keeps the
// creation time.
TEST(PartnerSettingsPage, ChecksAndSaves) {
  PartnerPage page;
  PartnerSettingsScreen& screen = page.open();
  ASSERT_TRUE(runUntil([&] { return screen.shownState() == "form"; }));
  EXPECT_EQ(screen.percentField().entry().get_text(), "0");
  EXPECT_EQ(screen.maxDaysField().entry().get_text(), "0");
  EXPECT_TRUE(page.shows("0 — без ограничений по сроку"));
  const PartnerSetting before = page.row();

  retype(screen.percentField().entry(), "101");
  EXPECT_EQ(screen.percentField().error(), "Не может быть больше 100");
  retype(screen.maxDaysField().entry(), "10001");
  EXPECT_EQ(screen.maxDaysField().error(), "Максимальное значение — 10000");
  EXPECT_FALSE(page.shows("0 — без ограничений по сроку")) << "the message stands in the help's place";
  screen.percentField().entry().set_text("");
  EXPECT_EQ(screen.percentField().error(), "Обязательно для заполнения");
  screen.save();
  settle();
  EXPECT_FALSE(page.shows("Настройки сохранены"));
  EXPECT_EQ(page.row(), before) << "nothing written";

  type(screen.percentField().entry(), "a010");
  EXPECT_EQ(screen.percentField().entry().get_text(), "10") << "digits only, no leading zero";
  retype(screen.maxDaysField().entry(), "30");
  screen.maxDaysField().entry().grab_focus();
  g_signal_emit_by_name(screen.maxDaysField().entry().gobj(), "activate");
  ASSERT_TRUE(runUntil([&] { return page.shows("Настройки сохранены"); }));
  const PartnerSetting after = page.row();
  EXPECT_EQ(after.percent, 10);
  EXPECT_EQ(after.maxDays, 30);
  EXPECT_EQ(after.createdAt, before.createdAt);
  EXPECT_EQ(screen.percentField().entry().get_text(), "10");
  EXPECT_FALSE(screen.maxDaysField().entry().is_focus()) << "the focus leaves the fields after a save";
  EXPECT_EQ(screen.percentField().error(), "");
}

// Without its settings row the page says "Ошибка базы данных" and offers no
// form; each organization shows its own values.
TEST(PartnerSettingsPage, MissingRowAndAnotherOrganization) {
  PartnerPage page;
  const std::string other = page.registry->create("Второй зал");
  PartnerSettingsScreen& first = page.open();
  ASSERT_TRUE(runUntil([&] { return first.shownState() == "form"; }));
  page.scope()->read(partnerSettingsRepositoryProvider)->updateSettings(15, 45);
  page.scope()->invalidate(partnerSettingsProvider);
  ASSERT_TRUE(runUntil([&] { return first.percentField().entry().get_text() == "15"; }));

  PartnerSettingsScreen& second = page.open(other);
  ASSERT_TRUE(runUntil([&] { return second.shownState() == "form"; }));
  EXPECT_EQ(second.percentField().entry().get_text(), "0") << "not the first organization's";
  EXPECT_EQ(second.maxDaysField().entry().get_text(), "0");

  (void)page.database()->execute("DELETE FROM partner_settings");
  page.scope()->invalidate(partnerSettingsProvider);
  ASSERT_TRUE(runUntil([&] { return second.shownState() == "error"; }));
  EXPECT_TRUE(page.shows("Ошибка базы данных"));
  EXPECT_TRUE(page.database()->partnerSettings().select().empty()) << "nothing written";

  PartnerSettingsScreen& back = page.open();
  ASSERT_TRUE(runUntil([&] { return back.shownState() == "form"; }));
  EXPECT_EQ(back.percentField().entry().get_text(), "15");
  EXPECT_EQ(back.maxDaysField().entry().get_text(), "45");
}

// Pictures of the templates page with a template's page, the sheet and the
// partner page, light and dark, wide and narrow.
class TemplatesLooks : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TemplatesLooks, PagesAndSheet) {
  if (g_getenv("KV_SHOT_DIR") == nullptr) GTEST_SKIP() << "pictures only";
  const auto [width, dark] = GetParam();
  const std::string suffix = std::string(dark ? "dark-" : "light-") + std::to_string(width);
  {
    TemplatesPage page(width);
    // After the application has set its own theme up.
    AppTheme::apply(dark ? Brightness::dark : Brightness::light);
    page.open();
    page.seed("Месяц йоги", kTicketTemplateActive, 1, kLimitFormatMonths);
    page.seed("Разовое посещение", kTicketTemplateActive, 1, kLimitFormatDays);
    page.seed("Летний интенсив", kTicketTemplateHidden, 2, kLimitFormatWeeks);
    page.reload();
    page.screen->filterCard().set_expanded(true);
    if (width <= 1199) page.shoot("ticket-templates-list-" + suffix);
    page.screen->listDetail().rows()[0]->activateTile();
    runUntil([&] { return page.detail() != nullptr && page.detail()->editButton() != nullptr; });
    page.shoot("ticket-templates-" + suffix);
    page.detail()->editButton()->clicked();
    (void)page.form();
    page.shoot("ticket-template-form-" + suffix);
  }
  {
    PartnerPage page(width);
    AppTheme::apply(dark ? Brightness::dark : Brightness::light);
    PartnerSettingsScreen& screen = page.open();
    runUntil([&] { return screen.shownState() == "form"; });
    page.shoot("partner-settings-" + suffix);
  }
  AppTheme::apply(Brightness::light);
}

INSTANTIATE_TEST_SUITE_P(Looks, TemplatesLooks, ::testing::Combine(::testing::Values(1280, 800), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace klemvora
