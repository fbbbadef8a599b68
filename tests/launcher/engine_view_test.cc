// The view must never leave the window hidden for ever: when the application
// library cannot be loaded, it shows the reason and still announces its first
// frame.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "engine_view.h"
#include "support/main_loop.h"

namespace {

std::string labelTextOf(GtkWidget* view) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(view));
  return child != nullptr && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

TEST(EngineView, MissingApplicationLibraryShowsTheErrorAndStillFiresFirstFrame) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_FAIL() << "no display: run under xvfb-run";
  EngineProject* project = engine_project_new();
  engine_project_set_app_library_path(project, "/nonexistent/libapp.so");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EngineView* view = engine_view_new(project);
  g_object_unref(project);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  bool firstFrame = false;
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(+[](bool* flag) { *flag = true; }), &firstFrame);
  gtk_widget_realize(GTK_WIDGET(view));

  klemvora::testing::runMainLoopUntil([&] { return firstFrame; }, std::chrono::seconds(10));

  EXPECT_TRUE(firstFrame);
  EXPECT_TRUE(engine_view_get_first_frame_emitted(view));
  // Russian words on the page; the loader's own text goes to standard error.
  EXPECT_NE(labelTextOf(GTK_WIDGET(view)).find("Не удалось запустить Клемвору"), std::string::npos);
  EXPECT_EQ(labelTextOf(GTK_WIDGET(view)).find("/nonexistent/libapp.so"), std::string::npos);
  gtk_widget_destroy(window);
}

TEST(EngineView, ArgumentsDefaultToAnEmptyVector) {
  EngineProject* project = engine_project_new();
  const gchar* const* args = engine_project_get_entry_point_arguments(project);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args[0], nullptr);
  engine_project_set_entry_point_arguments(project, nullptr);
  EXPECT_EQ(engine_project_get_entry_point_arguments(project)[0], nullptr);
  EXPECT_TRUE(g_str_has_suffix(engine_project_get_app_library_path(project), "/lib/libapp.so"));
  g_object_unref(project);
}

}  // namespace
