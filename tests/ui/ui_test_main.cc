// main() of the screen tests: every test process gets its own empty user
// folders, a fixed time zone and an initialised gtkmm before any test runs.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto root = std::make_unique<klemvora::testing::TempDir>();
  klemvora::testing::isolateUserFolders(*root);
  // Tests drive the widgets themselves; no accessibility bus needed.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_setenv("GTK_THEME", "Adwaita", TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "No display: run the screen tests under xvfb-run, as the test command does.\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  int result = RUN_ALL_TESTS();
  root.reset();
  return result;
}

// Fontconfig keeps its configuration for the life of the process on purpose,
// and GLib allocates a block in its library constructor that it never frees;
// LeakSanitizer would report both after every run of the screen tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:_dl_init\n"; }
// GLib is built without frame pointers: only the slow unwinder sees through
// it to the caller, which the suppression above needs.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
