#pragma once

// Start-up moments for bench/startup_bench. With KV_STARTUP_PROBE_FD naming an
// open descriptor, startup_probe_report writes "<moment> <ns>\n" to it, the
// time on CLOCK_MONOTONIC (the clock the benchmark started the program by), so
// the benchmark's own wake-up delay never adds to a figure. The launcher and
// the application library report only in benchmark builds (KV_STARTUP_PROBE);
// the benchmark's reference programs always do.

#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static inline void startup_probe_report(const char* moment) {
  const char* fd = g_getenv("KV_STARTUP_PROBE_FD");
  if (fd == NULL || *fd == '\0') return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  const int length = snprintf(line, sizeof line, "%s %lld\n", moment,
                              (long long)now.tv_sec * 1000000000LL + (long long)now.tv_nsec);
  if (length > 0 && (size_t)length < sizeof line) {
    // A benchmark that has gone away loses the figure, nothing more.
    if (write(atoi(fd), line, (size_t)length) < 0) return;
  }
}
