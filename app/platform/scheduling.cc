#include "platform/scheduling.h"

#include <glib.h>

#include <utility>

#include "platform/guarded.h"

namespace klemvora {

namespace {

struct Pending {
  AliveToken owner;
  bool hasOwner;
  std::function<void()> callback;
};

gboolean runPending(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (pending->hasOwner && !pending->owner) return G_SOURCE_REMOVE;
  // An exception must not unwind through the C main loop.
  guarded("scheduled callback", pending->callback);
  return G_SOURCE_REMOVE;
}

void destroyPending(gpointer data) { delete static_cast<Pending*>(data); }

void schedule(int priority, Pending* pending) {
  g_idle_add_full(priority, runPending, pending, destroyPending);
}

}  // namespace

void runSoon(std::function<void()> callback) {
  schedule(G_PRIORITY_HIGH_IDLE, new Pending{AliveToken(), false, std::move(callback)});
}

void runSoon(AliveToken owner, std::function<void()> callback) {
  schedule(G_PRIORITY_HIGH_IDLE, new Pending{std::move(owner), true, std::move(callback)});
}

void runAfterNextFrame(AliveToken owner, std::function<void()> callback) {
  // GDK draws at G_PRIORITY_HIGH_IDLE + 20; the default idle priority comes
  // after it, so a frame that is due now is drawn first.
  schedule(G_PRIORITY_DEFAULT_IDLE, new Pending{std::move(owner), true, std::move(callback)});
}

}  // namespace klemvora
