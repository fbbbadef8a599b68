#include "platform/scheduling.h"

#include <glib.h>

#include <utility>

#include "platform/guarded.h"

namespace klemvora {

namespace {

struct Pending {
  AliveToken owner;
  bool has_owner;
  std::function<void()> callback;
};

gboolean run_pending(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (pending->has_owner && !pending->owner) return G_SOURCE_REMOVE;
  // An exception must not unwind through the C main loop.
  guarded("scheduled callback", pending->callback);
  return G_SOURCE_REMOVE;
}

void destroy_pending(gpointer data) { delete static_cast<Pending*>(data); }

void schedule(int priority, Pending* pending) {
  g_idle_add_full(priority, run_pending, pending, destroy_pending);
}

}  // namespace

void run_soon(std::function<void()> callback) {
  schedule(G_PRIORITY_HIGH_IDLE, new Pending{AliveToken(), false, std::move(callback)});
}

void run_soon(AliveToken owner, std::function<void()> callback) {
  schedule(G_PRIORITY_HIGH_IDLE, new Pending{std::move(owner), true, std::move(callback)});
}

void run_after_next_frame(AliveToken owner, std::function<void()> callback) {
  // GDK draws at G_PRIORITY_HIGH_IDLE + 20; the default idle priority comes
  // after it, so a frame that is due now is drawn first.
  schedule(G_PRIORITY_DEFAULT_IDLE, new Pending{std::move(owner), true, std::move(callback)});
}

}  // namespace klemvora
