#include "engine_preload.h"
#include "my_application.h"
#include "process_hardening.h"
#ifdef KV_STARTUP_PROBE
#include "startup_probe.h"
#endif

int main(int argc, char** argv) {
#ifdef KV_STARTUP_PROBE
  startup_probe_report("main");
#endif
  harden_process();
  // Begun first, so the fonts load beside the toolkit's own start-up.
  engine_preload();
  // Before the application object: GTK's own failure says only "cannot open display".
  if (!open_graphical_session(&argc, &argv)) return 1;
#ifdef KV_STARTUP_PROBE
  startup_probe_report("display");
#endif
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
