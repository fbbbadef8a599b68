// The organization's frame as a user meets it: the sidebar beside the page on
// a wide window and as a drawer on a narrow one, its entries and where they
// lead, the dashboard, and renaming the organization from its settings page.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/app_update/data/update_server.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/presentation/controllers/organization_settings_controller.h"
#include "features/organizations/presentation/controllers/organizations_list_controller.h"
#include "features/organizations/presentation/screens/dashboard_screen.h"
#include "features/organizations/presentation/screens/organization_settings_screen.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"
#include "features/organizations/presentation/widgets/organization_rename_form.h"

namespace klemvora {
namespace {

using testing::AppFixture;
using testing::findMapped;

AppSidebarLayout* sidebarLayout(AppFixture& fixture) {
  return dynamic_cast<AppSidebarLayout*>(
      testing::findWidget(fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<AppSidebarLayout*>(&w) != nullptr; }));
}

// The menu button of the page on show.
AppMenuButton& pageMenuButton(AppFixture& fixture) {
  return testing::require(findMapped<AppMenuButton>(fixture), "the page's menu button");
}

bool menuButtonOffered(AppFixture& fixture) {
  AppMenuButton* button = findMapped<AppMenuButton>(fixture);
  return button != nullptr && button->button().get_mapped();
}

void click(Gtk::Button& button) {
  button.clicked();
  testing::settle();
}

// Opens the organization's page and waits for the sidebar to take its place.
AppSidebarLayout& open(AppFixture& fixture, const std::string& location) {
  fixture.go(location);
  AppSidebarLayout& layout = testing::require(sidebarLayout(fixture), "the organization's sidebar");
  EXPECT_TRUE(testing::runUntil([&] { return layout.mode() != AppSidebarLayout::Mode::none; }));
  testing::settle();
  return layout;
}

class SidebarWidth : public ::testing::TestWithParam<int> {
 protected:
  [[nodiscard]] bool wide() const { return GetParam() > 839; }
};

// Above 839 the sidebar stands beside the page, 320 wide, and collapses to
// give the page the window, the menu button offering the way back. At 839 it
// is a drawer: hidden until the menu button opens it, closed by its close
// button.
TEST_P(SidebarWidth, InlineAndCollapsibleOrADrawer) {
  AppFixture fixture(GetParam(), 720);
  const std::string id = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия танца");
  AppSidebarLayout& layout = open(fixture, "/organization/" + id);
  EXPECT_EQ(layout.titleLabel().get_text(), "Студия танца");

  if (wide()) {
    EXPECT_EQ(layout.mode(), AppSidebarLayout::Mode::wide);
    EXPECT_TRUE(layout.sidebar().get_mapped());
    EXPECT_TRUE(testing::runUntil(
        [&] { return layout.sidebar().get_allocated_width() == AppSidebarLayout::kSidebarWidth; }))
        << layout.sidebar().get_allocated_width();
    EXPECT_FALSE(menuButtonOffered(fixture)) << "no menu button while the sidebar is shown";
    EXPECT_EQ(accessibleName(layout.headerButton()), "Свернуть меню");

    click(layout.headerButton());
    EXPECT_TRUE(layout.collapsed());
    EXPECT_FALSE(layout.sidebar().get_mapped());
    ASSERT_TRUE(menuButtonOffered(fixture));

    // Collapsed stays collapsed on the next page of the organization.
    fixture.go("/organization/" + id + "/students");
    EXPECT_TRUE(layout.collapsed());
    ASSERT_TRUE(menuButtonOffered(fixture));

    click(pageMenuButton(fixture).button());
    EXPECT_FALSE(layout.collapsed());
    EXPECT_TRUE(layout.sidebar().get_mapped());
    EXPECT_FALSE(menuButtonOffered(fixture));
  } else {
    EXPECT_EQ(layout.mode(), AppSidebarLayout::Mode::narrow);
    EXPECT_FALSE(layout.sidebar().get_mapped()) << "the drawer starts closed";
    ASSERT_TRUE(menuButtonOffered(fixture));

    click(pageMenuButton(fixture).button());
    EXPECT_TRUE(layout.drawerOpen());
    EXPECT_TRUE(layout.sidebar().get_mapped());
    EXPECT_EQ(accessibleName(layout.headerButton()), "Закрыть меню");

    click(layout.headerButton());
    EXPECT_FALSE(layout.drawerOpen());
    EXPECT_FALSE(layout.sidebar().get_mapped());
    EXPECT_FALSE(layout.collapsed()) << "a narrow window has no collapsed state";
  }
}

// Each of the dashboard's and feature pages' entries goes to its page, which
// then shows as selected; on a narrow window every choice closes the drawer.
TEST_P(SidebarWidth, EveryEntryLeadsToItsPageAndShowsSelected) {
  AppFixture fixture(GetParam(), 720);
  const std::string id = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
  AppSidebarLayout& layout = open(fixture, "/organization/" + id + "/tickets");
  EXPECT_EQ(layout.selectedIndex(), 5u);

  const std::vector<MenuNavItem> items = sidebarMenuItems(id);
  for (std::size_t i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}) {
    if (!wide()) {
      click(pageMenuButton(fixture).button());
      ASSERT_TRUE(layout.drawerOpen());
    }
    click(layout.entryButton(i));
    EXPECT_EQ(fixture.router().location().uri(), items[i].route) << items[i].title;
    EXPECT_EQ(layout.selectedIndex(), i) << items[i].title;
    EXPECT_TRUE(layout.entryButton(i).get_style_context()->has_class("kv-nav-item-selected")) << items[i].title;
    EXPECT_FALSE(layout.drawerOpen());
  }

  fixture.go("/organization/" + id + "/students?studentId=X");
  EXPECT_EQ(layout.selectedIndex(), 1u);
  EXPECT_FALSE(layout.entryButton(0).get_style_context()->has_class("kv-nav-item-selected"));
}

// "Настройки приложения" is pushed over the organization's page, so going
// back returns to that same page with the sidebar as it was.
TEST_P(SidebarWidth, AppSettingsReturnToThePageTheyWereOpenedFrom) {
  AppFixture fixture(GetParam(), 720);
  const std::string id = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
  AppSidebarLayout& layout = open(fixture, "/organization/" + id + "/classes");
  if (!wide()) click(pageMenuButton(fixture).button());

  click(layout.entryButton(12));
  EXPECT_EQ(fixture.router().location().uri(), "/settings");
  EXPECT_FALSE(layout.drawerOpen());
  ASSERT_TRUE(fixture.router().canPop());

  fixture.router().pop();
  testing::settle();
  EXPECT_EQ(fixture.router().location().uri(), "/organization/" + id + "/classes");
  EXPECT_EQ(sidebarLayout(fixture), &layout) << "the organization's frame stayed beneath";
  EXPECT_EQ(layout.selectedIndex(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Windows, SidebarWidth, ::testing::Values(839, 840),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

// An organization name of any length leaves the sidebar 320 wide: the header
// cuts the name short, the page keeps the rest of the window, and the drawer
// of a narrow window shows its entries.
struct LongNameCase {
  const char* name;
  int nameLength;
  int windowWidth;
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.name; }

class SidebarWithName : public ::testing::TestWithParam<LongNameCase> {};

// `length` characters of a plausible name.
std::string nameOfLength(int length) {
  Glib::ustring text;
  while (static_cast<int>(text.size()) < length) text += "Студия танца и рисования «Грация» ";
  return text.substr(0, length);
}

TEST_P(SidebarWithName, StaysItsWidthAndCutsTheNameShort) {
  const LongNameCase& c = GetParam();
  AppFixture fixture(c.windowWidth, 720);
  const std::string name = nameOfLength(c.nameLength);
  const std::string id = fixture.container().read(systemOrganizationsRepositoryProvider)->create(name);
  AppSidebarLayout& layout = open(fixture, "/organization/" + id);
  ASSERT_EQ(layout.titleLabel().get_text(), name);
  const bool wide = c.windowWidth > 839;
  if (!wide) {
    click(pageMenuButton(fixture).button());
    ASSERT_TRUE(layout.drawerOpen());
  }
  ASSERT_TRUE(testing::runUntil([&] { return layout.sidebar().get_mapped(); }));
  testing::runUntil([&] { return layout.sidebar().get_allocated_width() == AppSidebarLayout::kSidebarWidth; });
  EXPECT_EQ(layout.sidebar().get_allocated_width(), AppSidebarLayout::kSidebarWidth);
  EXPECT_EQ(layout.titleLabel().get_layout()->is_ellipsized(), c.nameLength > 20) << "the header cuts a long name short";
  if (wide) {
    DashboardScreen* dashboard = findMapped<DashboardScreen>(fixture);
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->get_allocated_width(), c.windowWidth - AppSidebarLayout::kSidebarWidth)
        << "the page keeps the rest of the window";
  }
  // Every entry is on show inside the sidebar.
  for (std::size_t i = 0; i < layout.entryCount(); ++i) {
    Gtk::Button& entry = layout.entryButton(i);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(entry.translate_coordinates(layout.sidebar(), 0, 0, x, y));
    EXPECT_TRUE(entry.get_mapped()) << accessibleName(entry);
    EXPECT_GT(entry.get_allocated_width(), 0) << accessibleName(entry);
    EXPECT_LE(x + entry.get_allocated_width(), AppSidebarLayout::kSidebarWidth) << accessibleName(entry);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, SidebarWithName,
                         ::testing::Values(LongNameCase{"ShortWide", 12, 1280}, LongNameCase{"Chars80Wide", 80, 1280},
                                           LongNameCase{"Chars200Wide", 200, 1280},
                                           LongNameCase{"ShortDrawer", 12, 800},
                                           LongNameCase{"Chars200Drawer", 200, 800}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Сменить организацию" leaves for the list; the next organization opened
// starts with its sidebar expanded even when the last one was collapsed.
TEST(Sidebar, ChangeOrganizationLeavesForTheListAndForgetsTheCollapse) {
  AppFixture fixture(1280, 720);
  auto repository = fixture.container().read(systemOrganizationsRepositoryProvider);
  const std::string a = repository->create("Студия А");
  const std::string b = repository->create("Студия Б");

  AppSidebarLayout* layout = &open(fixture, "/organization/" + a + "/students");
  click(layout->entryButton(kChangeOrganizationIndex));
  EXPECT_EQ(fixture.router().location().uri(), "/");
  EXPECT_EQ(sidebarLayout(fixture), nullptr);
  EXPECT_FALSE(fixture.router().canPop());

  layout = &open(fixture, "/organization/" + b);
  EXPECT_EQ(layout->titleLabel().get_text(), "Студия Б");
  click(layout->headerButton());
  ASSERT_TRUE(layout->collapsed());
  fixture.go("/");

  layout = &open(fixture, "/organization/" + a);
  EXPECT_FALSE(layout->collapsed());
  EXPECT_TRUE(layout->sidebar().get_mapped());
}

// The user guide opens in the browser when the desktop can open its address;
// otherwise the user is told, and nothing is launched.
TEST(Sidebar, UserGuideOpensThroughTheUrlOpener) {
  AppFixture fixture(1280, 720);
  bool canOpen = true;
  fixture.channels().answer = [&canOpen](const testing::RecordingChannels::Call&, MethodChannels::Reply& reply) {
    reply(VariantRef::take(g_variant_new("(b)", canOpen)), std::nullopt);
  };
  const std::string id = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
  AppSidebarLayout& layout = open(fixture, "/organization/" + id);
  const std::string before = fixture.router().location().uri();

  for (const bool browser : {true, false}) {
    SCOPED_TRACE(browser ? "a browser is there" : "no browser");
    canOpen = browser;
    fixture.channels().calls.clear();
    click(layout.entryButton(kUserGuideIndex));
    std::vector<std::string> methods;
    for (const auto& call : fixture.channels().calls) {
      EXPECT_EQ(call.channel, "UrlOpener");
      const gchar* uri = nullptr;
      g_variant_get(call.args.get(), "(&s)", &uri);
      EXPECT_EQ(std::string(uri), userGuideUrl());
      methods.push_back(call.method);
    }
    const std::vector<std::string> expected =
        browser ? std::vector<std::string>{"canLaunch", "launch"} : std::vector<std::string>{"canLaunch"};
    EXPECT_EQ(methods, expected);
    const auto toasts = fixture.app().toastMessages();
    if (browser) {
      EXPECT_TRUE(toasts.empty());
    } else {
      ASSERT_EQ(toasts.size(), 1u);
      EXPECT_EQ(toasts[0], "Не удалось открыть ссылку");
    }
    EXPECT_EQ(fixture.router().location().uri(), before) << "the guide is no page of the application";
    EXPECT_EQ(layout.selectedIndex(), 0u);
  }
  EXPECT_TRUE(userGuideUrl().ends_with("/docs/"));
}

// The dashboard lists the ten feature pages with their descriptions, in one
// group at most 839 wide that keeps 16 from the page's edges (at 800 the
// tiles touched the window's), and each tile goes to its page.
class DashboardWidth : public ::testing::TestWithParam<int> {};

TEST_P(DashboardWidth, ListsTheFeaturePagesAndLeadsToThem) {
  const int width = GetParam();
  AppFixture fixture(width, 720);
  const std::string id = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
  open(fixture, "/organization/" + id);
  DashboardScreen* dashboard = findMapped<DashboardScreen>(fixture);
  ASSERT_NE(dashboard, nullptr);
  ASSERT_EQ(dashboard->tiles().size(), 10u);
  EXPECT_NE(testing::findLabel(*dashboard, "Управление шаблонами абонементов для продажи"), nullptr);
  // 16 from the page's sides, and at most 839 wide.
  const int pageWidth = width > 839 ? width - AppSidebarLayout::kSidebarWidth : width;
  const int expectedWidth = std::min(839, pageWidth - 32);
  // Allocation follows the frame clock; wait for it rather than for a fixed time.
  testing::runUntil([&] { return dashboard->list().get_allocated_width() == expectedWidth; });
  EXPECT_EQ(dashboard->list().get_allocated_width(), expectedWidth);
  int x = 0;
  int y = 0;
  ASSERT_TRUE(dashboard->list().translate_coordinates(*dashboard, 0, 0, x, y));
  EXPECT_EQ(x, (pageWidth - expectedWidth) / 2) << "centred, clear of the page's edges";

  dashboard->tiles()[8]->activateTile();
  testing::settle();
  EXPECT_EQ(fixture.router().location().uri(), "/organization/" + id + "/import-students");
}

INSTANTIATE_TEST_SUITE_P(Windows, DashboardWidth, ::testing::Values(1280, 800, 599),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

// ----------------------------------------------------- organization settings

struct RenameFixture {
  RenameFixture() {
    auto repository = fixture.container().read(systemOrganizationsRepositoryProvider);
    id = repository->create("Студия А");
    other = repository->create("Балет");
    organizations = fixture.container().listen(
        allOrganizationsProvider,
        [this](const AsyncValue<std::vector<OrganizationEntity>>& all) {
          if (all.hasValue()) names.clear();
          if (all.hasValue()) {
            for (const auto& org : all.value()) names.push_back(org.name);
          }
        },
        {.fireImmediately = true});
    layout = &open(fixture, "/organization/" + id + "/organization-settings");
    EXPECT_TRUE(testing::runUntil([this] {
      screen = findMapped<OrganizationSettingsScreen>(fixture);
      return screen != nullptr && screen->editButton() != nullptr;
    }));
  }

  OrganizationRenameForm& openForm() {
    click(*screen->editButton());
    EXPECT_NE(screen->renameForm(), nullptr);
    EXPECT_EQ(fixture.app().dialogCount(), 1u);
    return *screen->renameForm();
  }

  void save(OrganizationRenameForm& form, const std::string& name) {
    form.nameField().set_text(name);
    click(form.saveButton());
  }

  AppFixture fixture{1280, 720};
  std::string id;
  std::string other;
  std::vector<std::string> names;
  Subscription organizations;
  AppSidebarLayout* layout = nullptr;
  OrganizationSettingsScreen* screen = nullptr;
};

// A rename shows at once on the page, in the sidebar's header and in the
// list, and is stored in both databases: the organization reopened from its
// file still has the new name.
TEST(OrganizationSettings, RenameUpdatesEverythingThatShowsTheName) {
  RenameFixture f;
  EXPECT_NE(testing::findLabel(*f.screen, "Студия А"), nullptr);
  EXPECT_NE(testing::findLabel(*f.screen, "Дата создания"), nullptr);

  OrganizationRenameForm& form = f.openForm();
  EXPECT_EQ(form.nameField().get_text(), "Студия А");
  f.save(form, "  Студия Грация  ");

  EXPECT_EQ(f.fixture.app().dialogCount(), 0u);
  EXPECT_EQ(f.screen->renameForm(), nullptr);
  ASSERT_EQ(f.fixture.app().toastMessages().size(), 1u);
  EXPECT_EQ(f.fixture.app().toastMessages()[0], "Данные обновлены");
  EXPECT_EQ(f.layout->titleLabel().get_text(), "Студия Грация");
  EXPECT_NE(testing::findLabel(*f.screen, "Студия Грация"), nullptr);
  EXPECT_NE(std::find(f.names.begin(), f.names.end(), "Студия Грация"), f.names.end());
  EXPECT_EQ(std::find(f.names.begin(), f.names.end(), "Студия А"), f.names.end());

  // Leave (closing its database) and open it again from its file.
  f.fixture.go("/");
  AppSidebarLayout& reopened = open(f.fixture, "/organization/" + f.id);
  EXPECT_TRUE(testing::runUntil([&] { return reopened.titleLabel().get_text() == "Студия Грация"; }));
}

// The Part's messages under the field: a blank name, another organization's
// name (in any letter case or with spaces around it); nothing is stored and
// the sheet stays open. Typing clears the taken-name message at once.
TEST(OrganizationSettings, BadNamesShowTheirMessagesAndStoreNothing) {
  RenameFixture f;
  OrganizationRenameForm& form = f.openForm();
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"   ", "Обязательно для заполнения"}, Case{"", "Обязательно для заполнения"},
                        Case{"Балет", "Это название занято"}, Case{"  бАЛЕТ ", "Это название занято"}}) {
    SCOPED_TRACE(std::string("name '") + c.name + "'");
    f.save(form, c.name);
    EXPECT_EQ(form.errorLabel().get_text(), c.message);
    EXPECT_TRUE(form.errorLabel().get_mapped());
    EXPECT_TRUE(form.shown());
    EXPECT_FALSE(form.saving());
    EXPECT_TRUE(form.saveButton().get_sensitive());
    EXPECT_EQ(f.fixture.app().dialogCount(), 1u);
  }
  form.nameField().set_text("бАЛЕТ2");
  EXPECT_EQ(form.errorLabel().get_text(), "") << "typing clears the taken-name message";
  EXPECT_TRUE(f.fixture.app().toastMessages().empty());
  EXPECT_EQ(f.layout->titleLabel().get_text(), "Студия А");

  // The field takes 200 characters; beyond the Basic Multilingual Plane
  // they count twice, which the length check refuses.
  form.nameField().set_text(std::string(201, 'x'));
  EXPECT_EQ(form.nameField().get_text().length(), 200u);
  std::string emoji;
  for (int i = 0; i < 101; ++i) emoji += "\U0001F483";
  f.save(form, emoji);
  EXPECT_FALSE(form.errorLabel().get_text().empty());
  EXPECT_TRUE(form.shown());

  click(form.cancelButton());
  EXPECT_EQ(f.fixture.app().dialogCount(), 0u);
  EXPECT_EQ(f.layout->titleLabel().get_text(), "Студия А");
  EXPECT_TRUE(f.fixture.app().toastMessages().empty());
}

// Saving the unchanged name closes the sheet without a write or a toast; a
// change of letter case alone is a rename.
TEST(OrganizationSettings, UnchangedNameClosesAndCaseChangeRenames) {
  RenameFixture f;
  OrganizationRenameForm& form = f.openForm();
  f.save(form, "Студия А");
  EXPECT_EQ(f.fixture.app().dialogCount(), 0u);
  EXPECT_TRUE(f.fixture.app().toastMessages().empty());

  OrganizationRenameForm& again = f.openForm();
  f.save(again, "студия а");
  EXPECT_EQ(f.fixture.app().dialogCount(), 0u);
  EXPECT_EQ(f.layout->titleLabel().get_text(), "студия а");
  EXPECT_NE(std::find(f.names.begin(), f.names.end(), "студия а"), f.names.end());
}

}  // namespace
}  // namespace klemvora
