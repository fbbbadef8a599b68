#include "process_hardening.h"

#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>

void harden_process(void) {
  const struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  // Also keeps other processes of the same user from reading its memory
  // through ptrace or /proc.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  umask(077);
}

int open_graphical_session(int* argc, char*** argv) {
  if (gtk_init_check(argc, argv)) return TRUE;
  const char* display = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  // Straight to the stream: the locale may not be set up to convert Cyrillic.
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    std::fputs("Клемвора: нужен графический сеанс. Запустите программу из рабочего стола "
               "(переменные DISPLAY и WAYLAND_DISPLAY не заданы).\n",
               stderr);
  } else {
    std::fprintf(stderr,
                 "Клемвора: нужен графический сеанс, но дисплей «%s» недоступен. Запустите программу из "
                 "рабочего стола.\n",
                 display != nullptr && *display != '\0' ? display : wayland);
  }
  return FALSE;
}
