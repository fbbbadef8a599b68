// The application used without a mouse, as a keyboard or screen reader user
// does, and the modality of its dialogs as the accessibility bus sees it.

#include <gtest/gtest.h>

#include <string>

#include "a11y_session.h"

namespace klemvora {
namespace {

using testing::AppSession;
using testing::Node;
using testing::Snapshot;

// Presses Tab until the control named `name` has the focus.
bool tabTo(testing::AtspiDriver& driver, const std::string& name, int limit = 40) {
  for (int i = 0; i < limit; ++i) {
    if (driver.focusedName() == name) return true;
    driver.key(XK_Tab);
    testing::AtspiDriver::waitUntil([&] { return driver.focusedName() == name; }, std::chrono::milliseconds(300));
  }
  return driver.focusedName() == name;
}

bool dialogOpen(testing::AtspiDriver& driver, const std::string& title) {
  Snapshot tree = driver.snapshot();
  return tree.find(title, "dialog") != nullptr;
}

// Create two organizations, open one, rename it, go back, delete the other,
// then open the drawer on a narrow window and leave it with Escape: every
// step with keys only, each checked on the bus.
TEST(KeyboardRoad, CreateOpenRenameGoBackDeleteAndTheDrawer) {
  AppSession app(1280);
  ASSERT_TRUE(app.started());
  auto& d = app.driver();
  ASSERT_TRUE(d.waitForName("Меню добавления"));

  for (const char* name : {testing::kFirstOrganization, testing::kSecondOrganization}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(tabTo(d, "Меню добавления")) << d.snapshot().describe();
    d.key(XK_space);
    // Opening the add menu moves the focus into it.
    ASSERT_TRUE(d.waitForFocus("Добавить организацию")) << d.snapshot().describe();
    d.key(XK_Return);
    ASSERT_TRUE(d.waitForFocus("Название")) << "the dialog opens with the focus in its field";
    ASSERT_TRUE(dialogOpen(d, "Добавить организацию"));
    d.type(name);
    ASSERT_TRUE(d.waitFor([&](const Node& node) { return node.focused && node.role == "text"; }));
    d.key(XK_Return);  // the dialog's default: "Добавить"
    ASSERT_TRUE(d.waitForName(name, "push button")) << d.snapshot().describe();
    EXPECT_FALSE(dialogOpen(d, "Добавить организацию"));
    EXPECT_TRUE(d.waitForFocus("Меню добавления")) << "the focus comes back to the \"+\"";
  }

  // Open the first one with Enter on its tile.
  ASSERT_TRUE(tabTo(d, testing::kFirstOrganization));
  d.key(XK_Return);
  ASSERT_TRUE(d.waitForName("Панель управления")) << d.snapshot().describe();

  // Rename it from its settings page.
  ASSERT_TRUE(tabTo(d, "Настройки организации"));
  d.key(XK_Return);
  ASSERT_TRUE(d.waitFor([](const Node& node) { return node.selected && node.name == "Настройки организации"; }))
      << "the sidebar marks the open page selected";
  ASSERT_TRUE(tabTo(d, "Редактировать"));
  d.key(XK_Return);
  ASSERT_TRUE(d.waitForFocus("Название"));
  ASSERT_TRUE(dialogOpen(d, "Редактировать организацию"));
  d.type("Студия Грация");  // replaces the selected old name
  d.key(XK_Return);
  ASSERT_TRUE(d.waitForName("Студия Грация", "label")) << d.snapshot().describe();
  EXPECT_FALSE(dialogOpen(d, "Редактировать организацию"));
  EXPECT_TRUE(d.waitForFocus("Редактировать")) << "the focus comes back to the edit button";

  // Back to the list, and delete the other one through its menu.
  ASSERT_TRUE(tabTo(d, "Сменить организацию"));
  d.key(XK_Return);
  ASSERT_TRUE(d.waitForName("Выберите организацию"));
  ASSERT_TRUE(d.waitForName(testing::kSecondOrganization, "push button"));
  ASSERT_TRUE(tabTo(d, testing::kSecondOrganization));
  d.key(XK_Tab);  // its "Действия"
  ASSERT_TRUE(d.waitForFocus("Действия"));
  d.key(XK_Return);
  // The menu opens with its first entry highlighted (selected, on the bus).
  ASSERT_TRUE(d.waitFor([](const Node& node) { return node.role == "menu item" && node.name == "Открыть"; }))
      << d.snapshot().describe();
  d.key(XK_Down);
  ASSERT_TRUE(d.waitFor([](const Node& node) {
    return node.role == "menu item" && node.name == "Удалить" && (node.selected || node.focused);
  })) << d.snapshot().describe();
  d.key(XK_Return);
  ASSERT_TRUE(d.waitForFocus("Отмена")) << "a deletion starts on \"Отмена\"";
  ASSERT_TRUE(dialogOpen(d, "Удалить организацию?"));
  d.key(XK_Tab);
  ASSERT_TRUE(d.waitForFocus("Удалить"));
  d.key(XK_Return);
  ASSERT_TRUE(d.waitFor([](const Node& node) { return node.name == "Организация удалена"; }));
  ASSERT_TRUE(d.waitUntil([&] {
    Snapshot tree = d.snapshot();
    return tree.find(testing::kSecondOrganization, "push button") == nullptr;
  }));

  // A narrow window: the sidebar is a drawer, opened and left with keys.
  app.resize(800);
  ASSERT_TRUE(tabTo(d, "Студия Грация"));
  d.key(XK_Return);
  ASSERT_TRUE(d.waitForName("Панель управления"));
  ASSERT_TRUE(tabTo(d, "Открыть меню")) << d.snapshot().describe();
  d.key(XK_Return);
  ASSERT_TRUE(d.waitForName("Закрыть меню"));
  ASSERT_TRUE(d.waitFor([](const Node& node) {
    return node.focused && (node.name == "Закрыть меню" || node.name == "Панель управления");
  })) << "the focus moves into the drawer";
  d.key(XK_Escape);
  ASSERT_TRUE(d.waitUntil([&] {
    Snapshot tree = d.snapshot();
    return tree.find("Закрыть меню") == nullptr;
  })) << "Escape closes the drawer";
  EXPECT_TRUE(d.waitForFocus("Открыть меню")) << "and gives the focus back to the menu button";
}

}  // namespace
}  // namespace klemvora
