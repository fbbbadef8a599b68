// The modality of dialogs as a screen reader user meets it: the real
// program, driven through the accessibility bus only.

#include <gtest/gtest.h>

#include <string>

#include "a11y_session.h"

namespace klemvora {
namespace {

using testing::AppSession;
using testing::Node;
using testing::Snapshot;

bool dialogOpen(testing::AtspiDriver& driver, const std::string& title) {
  Snapshot tree = driver.snapshot();
  return tree.find(title, "dialog") != nullptr;
}

// While a dialog is open, nothing behind it can be used: not through the
// bus (a screen reader's "activate"), not with the mouse, not with Tab.
TEST(DialogModality, NothingBehindADialogCanBeActivated) {
  AppSession app(1280);
  ASSERT_TRUE(app.started());
  auto& d = app.driver();
  // Where the settings button is, for the mouse below, once the first page shows.
  ASSERT_TRUE(d.waitForName("Настройки", "push button"));
  AtspiRect settingsBox{};
  {
    Snapshot tree = d.snapshot();
    const Node* settings = tree.find("Настройки", "push button");
    ASSERT_NE(settings, nullptr);
    AtspiComponent* component = atspi_accessible_get_component_iface(settings->object);
    ASSERT_NE(component, nullptr);
    AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    ASSERT_NE(box, nullptr);
    settingsBox = *box;
    g_free(box);
    g_object_unref(component);
  }
  ASSERT_TRUE(d.activate("Меню добавления"));
  ASSERT_TRUE(d.waitForName("Добавить организацию", "push button"));
  ASSERT_TRUE(d.activate("Добавить организацию", "push button"));
  ASSERT_TRUE(d.waitForName("Добавить организацию", "dialog"));

  // The page behind is off the bus: a screen reader neither reads nor lists
  // it, so none of its controls can be activated through it.
  {
    Snapshot tree = d.snapshot();
    EXPECT_EQ(tree.find("Настройки", "push button"), nullptr) << tree.describe();
    EXPECT_EQ(tree.find("Меню добавления"), nullptr) << tree.describe();
    EXPECT_NE(tree.find("Отмена", "push button"), nullptr) << "the dialog's own controls stay";
  }
  // The mouse: a click where the settings button is.
  atspi_generate_mouse_event(settingsBox.x + settingsBox.width / 2, settingsBox.y + settingsBox.height / 2, "b1c",
                             nullptr);
  testing::AtspiDriver::waitUntil([] { return false; }, std::chrono::milliseconds(800));
  EXPECT_FALSE(d.waitForName("Назад", "push button", std::chrono::milliseconds(500)))
      << "the settings page opened behind the dialog";
  EXPECT_TRUE(dialogOpen(d, "Добавить организацию"));

  // Escape closes it, and the page is usable again.
  d.key(XK_Escape);
  ASSERT_TRUE(d.waitUntil([&] { return !dialogOpen(d, "Добавить организацию"); }));
  // Back on the bus, and usable.
  ASSERT_TRUE(d.waitFor([](const Node& node) { return node.name == "Настройки" && node.enabled; }));
  ASSERT_TRUE(d.activate("Настройки", "push button"));
  ASSERT_TRUE(d.waitForName("Назад", "push button"));
  // A pushed page goes back on Escape, and on Alt+Left.
  d.key(XK_Escape);
  ASSERT_TRUE(d.waitForName("Выберите организацию"));
  ASSERT_TRUE(d.activate("Настройки", "push button"));
  ASSERT_TRUE(d.waitForName("Назад", "push button"));
  d.key(XK_Left, true);
  ASSERT_TRUE(d.waitForName("Выберите организацию"));
}

}  // namespace
}  // namespace klemvora
