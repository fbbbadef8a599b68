#include "engine_preload.h"
#include "my_application.h"

int main(int argc, char** argv) {
  // Begun first, so the loading overlaps the toolkit's own start-up.
  engine_preload();
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
