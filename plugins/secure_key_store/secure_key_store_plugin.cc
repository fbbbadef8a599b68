#include "secure_key_store_plugin.h"

#include <libsecret/secret.h>

namespace {

// A D-Bus call that nobody answers would otherwise keep the caller waiting.
// Long enough for a healthy store under load, short enough that a user who
// sees the waiting page is not left guessing.
guint timeout_ms = SECURE_KEY_STORE_DEFAULT_TIMEOUT_MS;

const SecretSchema* key_store_schema() {
  static const SecretSchema schema = [] {
    SecretSchema value{};
    value.name = KV_APP_ID ".SecureKeyStore";
    value.flags = SECRET_SCHEMA_NONE;
    value.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return value;
  }();
  return &schema;
}

enum class Operation { kRead, kWrite, kDelete };

// One call in flight: what it asks, the call to answer and the timer that
// ends it. `call` is answered exactly once, by whichever comes first: the
// store's reply or the timer; it is NULL once answered.
struct Pending {
  EngineMethodCall* call;
  Operation operation;
  gchar* key;
  gchar* value;  // the secret to store, for a write
  GCancellable* cancellable;
  guint timeout_source;
  gboolean timed_out;
  // The first read of the entry read ahead: answered with what that found.
  gboolean from_prefetch;
};

// The Secret Service's connection and its encrypted session take a dozen
// milliseconds of round trips and key exchange. They are made once, on a
// worker thread as soon as the plugin is registered, so the first call does
// not pay for them on the main thread. Calls that come meanwhile wait here.
struct Connection {
  gboolean started;
  gboolean opening;
  GCancellable* cancellable;
  GQueue waiting;  // Pending*, in order of arrival
  // NULL until opened, or when opening failed: libsecret then finds the
  // service itself and reports what goes wrong to each call.
  SecretService* service;
};

Connection& connection() {
  static Connection instance{FALSE, FALSE, nullptr, G_QUEUE_INIT, nullptr};
  return instance;
}

// The entry read on the connection's worker right after it opens
// (secure_key_store_plugin_prefetch), so the application's first read of it
// is answered without a round of its own. It answers that one read only: the
// store may change afterwards.
struct Prefetch {
  gchar* key;  // NULL when nothing is read ahead, or once it is used or stale
  gboolean claimed;  // a read of `key` has come and takes the answer
  gboolean done;
  SecretValue* value;  // what was found; NULL when the entry is missing
  gboolean failed;  // the read ahead failed: the read is made again when asked
};

Prefetch& prefetch() {
  static Prefetch instance{nullptr, FALSE, FALSE, nullptr, FALSE};
  return instance;
}

// Nothing read ahead is kept: the secret leaves memory (libsecret wipes it).
void prefetch_forget() {
  Prefetch& state = prefetch();
  g_clear_pointer(&state.key, g_free);
  g_clear_pointer(&state.value, secret_value_unref);
  state.claimed = FALSE;
  state.done = FALSE;
  state.failed = FALSE;
}

// The entry read ahead, for one other thread that starts work with it
// (secure_key_store_plugin_use_prefetched) before the main loop gets to it.
// Filled by the connection's worker however the read ahead ends.
struct Shared {
  GMutex mutex;
  GCond ended;
  gchar* key;  // the entry read ahead; NULL when none is
  gboolean done;
  gboolean taken;
  SecretValue* value;  // a reference of its own; NULL when nothing was found
};

Shared& shared() {
  static Shared instance{};
  return instance;
}

void shared_end(SecretValue* value) {
  Shared& state = shared();
  g_mutex_lock(&state.mutex);
  state.done = TRUE;
  if (value != nullptr && !state.taken) state.value = secret_value_ref(value);
  g_cond_broadcast(&state.ended);
  g_mutex_unlock(&state.mutex);
}

// Calls answered by the timer whose store call has not come back. libsecret
// may never call back after a cancel (a prompt that is dismissed but never
// answers), so they are kept here rather than left to a callback.
GQueue& abandoned() {
  static GQueue queue = G_QUEUE_INIT;
  return queue;
}

// The secret to store leaves memory as soon as the call is answered.
void pending_forget_value(Pending* pending) {
  if (pending->value == nullptr) return;
  secret_password_wipe(pending->value);
  g_free(pending->value);
  pending->value = nullptr;
}

void pending_free(Pending* pending) {
  g_clear_handle_id(&pending->timeout_source, g_source_remove);
  g_object_unref(pending->cancellable);
  if (pending->call != nullptr) engine_method_call_unref(pending->call);
  g_free(pending->key);
  pending_forget_value(pending);
  g_queue_remove(&abandoned(), pending);
  g_free(pending);
}

// Answers the call once; later answers are dropped.
void respond_error(Pending* pending, const gchar* code, const gchar* message) {
  if (pending->call == nullptr) return;
  engine_method_call_respond_error(pending->call, code, message);
  g_clear_pointer(&pending->call, engine_method_call_unref);
  pending_forget_value(pending);
}

void respond_success(Pending* pending, GVariant* result) {
  if (pending->call == nullptr) {
    if (result != nullptr) g_variant_unref(g_variant_ref_sink(result));
    return;
  }
  engine_method_call_respond_success(pending->call, result);
  g_clear_pointer(&pending->call, engine_method_call_unref);
  pending_forget_value(pending);
}

// Answers with the Secret Service's error.
void respond_failure(Pending* pending, const GError* error) {
  respond_error(pending, "unavailable", error != nullptr ? error->message : "no reply");
}

void respond_timeout(Pending* pending) {
  g_autofree gchar* message =
      g_strdup_printf("Хранилище ключей не ответило за %u с", (timeout_ms + 999) / 1000);
  respond_error(pending, "timeout", message);
}

void begin(Pending* pending);

gboolean on_timeout(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  pending->timeout_source = 0;
  pending->timed_out = TRUE;
  Connection& state = connection();
  if (g_queue_remove(&state.waiting, pending)) {
    // Still waiting for the connection, which hangs as well: give up on it
    // (and on what it was to read ahead), so later calls make their own.
    g_cancellable_cancel(state.cancellable);
    g_clear_object(&state.cancellable);
    state.opening = FALSE;
    prefetch_forget();
    respond_timeout(pending);
    pending_free(pending);
    while (auto* waiting = static_cast<Pending*>(g_queue_pop_head(&state.waiting))) {
      waiting->from_prefetch = FALSE;
      begin(waiting);
    }
    return G_SOURCE_REMOVE;
  }
  // Answered now, not when the store reacts to the cancel: it may never.
  respond_timeout(pending);
  g_queue_push_tail(&abandoned(), pending);
  g_cancellable_cancel(pending->cancellable);
  return G_SOURCE_REMOVE;
}

Pending* pending_new(EngineMethodCall* call, Operation operation, const gchar* key, const gchar* value) {
  auto* pending = g_new0(Pending, 1);
  pending->call = engine_method_call_ref(call);
  pending->operation = operation;
  pending->key = g_strdup(key);
  pending->value = g_strdup(value);
  pending->cancellable = g_cancellable_new();
  pending->timeout_source = g_timeout_add(timeout_ms, on_timeout, pending);
  return pending;
}

void respond_found(Pending* pending, SecretValue* value) {
  respond_success(pending, g_variant_new("(ms)", value != nullptr ? secret_value_get_text(value) : nullptr));
}

void on_lookup(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretValue) value = secret_service_lookup_finish(connection().service, result, &error);
  if (error != nullptr) {
    respond_failure(pending, error);
  } else {
    respond_found(pending, value);
  }
  pending_free(pending);
}

void on_store(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  if (!secret_service_store_finish(connection().service, result, &error)) {
    respond_failure(pending, error);
  } else {
    respond_success(pending, nullptr);
  }
  pending_free(pending);
}

void on_clear(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  // FALSE without an error means there was nothing to delete: that is success.
  secret_service_clear_finish(connection().service, result, &error);
  if (error != nullptr) {
    respond_failure(pending, error);
  } else {
    respond_success(pending, nullptr);
  }
  pending_free(pending);
}

void begin(Pending* pending) {
  Prefetch& ahead = prefetch();
  if (pending->from_prefetch && ahead.done && !ahead.failed) {
    respond_found(pending, ahead.value);
    pending_free(pending);
    prefetch_forget();
    return;
  }
  // A failed read ahead is not repeated to the caller: its own read reports
  // the store as it is now, as it would have without one.
  if (pending->from_prefetch) prefetch_forget();
  SecretService* service = connection().service;
  g_autoptr(GHashTable) attributes = secret_attributes_build(key_store_schema(), "key", pending->key, nullptr);
  switch (pending->operation) {
    case Operation::kRead:
      secret_service_lookup(service, key_store_schema(), attributes, pending->cancellable, on_lookup, pending);
      break;
    case Operation::kDelete:
      secret_service_clear(service, key_store_schema(), attributes, pending->cancellable, on_clear, pending);
      break;
    case Operation::kWrite: {
      g_autofree gchar* label = g_strdup_printf("Клемвора: %s", pending->key);
      g_autoptr(SecretValue) value = secret_value_new(pending->value, -1, "text/plain");
      secret_service_store(service, key_store_schema(), attributes, SECRET_COLLECTION_DEFAULT, label, value,
                           pending->cancellable, on_store, pending);
      break;
    }
  }
}

void begin_or_wait(Pending* pending) {
  Prefetch& ahead = prefetch();
  if (ahead.key != nullptr && g_str_equal(ahead.key, pending->key)) {
    if (pending->operation == Operation::kRead && !ahead.claimed) {
      ahead.claimed = TRUE;
      pending->from_prefetch = TRUE;
    } else if (pending->operation != Operation::kRead) {
      // A write or a delete makes what was read ahead stale.
      if (ahead.claimed) {
        // The read that claimed it still waits for the connection: it reads again.
        for (GList* l = connection().waiting.head; l != nullptr; l = l->next) {
          static_cast<Pending*>(l->data)->from_prefetch = FALSE;
        }
      }
      prefetch_forget();
    }
  }
  if (connection().opening) {
    g_queue_push_tail(&connection().waiting, pending);
  } else {
    begin(pending);
  }
}

// What the connection's worker hands back to the main loop.
struct Opened {
  SecretService* service;
  SecretValue* value;  // the entry read ahead, when one was asked for and found
  gboolean failed;  // reading ahead failed (or the connection did not open)
};

void opened_free(gpointer data) {
  auto* opened = static_cast<Opened*>(data);
  g_clear_object(&opened->service);
  g_clear_pointer(&opened->value, secret_value_unref);
  g_free(opened);
}

// On a worker thread. No main context is this thread's own, so the service
// object, libsecret's shared one, still reports its signals to the main loop.
// The entry to read ahead, when `key` names one, is read here too: the main
// thread is then busy loading the application, and the store's replies need
// no main loop on this thread.
void open_connection(GTask* task, gpointer, gpointer key, GCancellable* cancellable) {
  auto* opened = g_new0(Opened, 1);
  // A failure is not kept: the calls that wait meet it again and report it.
  opened->service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, nullptr);
  if (key != nullptr) {
    g_autoptr(GError) error = nullptr;
    if (opened->service != nullptr) {
      g_autoptr(GHashTable) attributes =
          secret_attributes_build(key_store_schema(), "key", static_cast<const gchar*>(key), nullptr);
      opened->value = secret_service_lookup_sync(opened->service, key_store_schema(), attributes, cancellable, &error);
    }
    opened->failed = opened->service == nullptr || error != nullptr;
    shared_end(opened->failed ? nullptr : opened->value);
  }
  g_task_return_pointer(task, opened, opened_free);
}

void on_connection_opened(GObject*, GAsyncResult* result, gpointer) {
  Connection& state = connection();
  // A connection given up on (a call timed out waiting for it) answers nothing.
  if (g_task_get_cancellable(G_TASK(result)) != state.cancellable) return;
  auto* opened = static_cast<Opened*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  state.service = g_steal_pointer(&opened->service);
  Prefetch& ahead = prefetch();
  if (ahead.key != nullptr) {
    ahead.done = TRUE;
    ahead.failed = opened->failed;
    ahead.value = g_steal_pointer(&opened->value);
  }
  opened_free(opened);
  state.opening = FALSE;
  g_clear_object(&state.cancellable);
  while (auto* pending = static_cast<Pending*>(g_queue_pop_head(&state.waiting))) begin(pending);
}

void start_opening_connection(const gchar* prefetch_key) {
  Connection& state = connection();
  if (state.started) return;
  state.started = TRUE;
  state.opening = TRUE;
  state.cancellable = g_cancellable_new();
  g_autoptr(GTask) task = g_task_new(nullptr, state.cancellable, on_connection_opened, nullptr);
  if (prefetch_key != nullptr) {
    prefetch().key = g_strdup(prefetch_key);
    Shared& handoff = shared();
    g_mutex_lock(&handoff.mutex);
    handoff.key = g_strdup(prefetch_key);
    g_mutex_unlock(&handoff.mutex);
    g_task_set_task_data(task, g_strdup(prefetch_key), g_free);
  }
  g_task_run_in_thread(task, open_connection);
}

void handle_method_call(EngineMethodCall* call, gpointer) {
  const gchar* method = engine_method_call_get_method(call);
  GVariant* args = engine_method_call_get_args(call);

  if (g_str_equal(method, "read") || g_str_equal(method, "delete")) {
    if (args == nullptr || !g_variant_is_of_type(args, G_VARIANT_TYPE("(s)"))) {
      engine_method_call_respond_error(call, "bad_arguments", "Expected (s key)");
      return;
    }
    const gchar* key = nullptr;
    g_variant_get(args, "(&s)", &key);
    begin_or_wait(
        pending_new(call, g_str_equal(method, "read") ? Operation::kRead : Operation::kDelete, key, nullptr));
    return;
  }

  if (g_str_equal(method, "write")) {
    if (args == nullptr || !g_variant_is_of_type(args, G_VARIANT_TYPE("(ss)"))) {
      engine_method_call_respond_error(call, "bad_arguments", "Expected (s key, s value)");
      return;
    }
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    g_variant_get(args, "(&s&s)", &key, &value);
    begin_or_wait(pending_new(call, Operation::kWrite, key, value));
    return;
  }

  engine_method_call_respond_error(call, "not_implemented", method);
}

}  // namespace

void secure_key_store_plugin_set_timeout_ms(guint value) {
  timeout_ms = value;
}

void secure_key_store_plugin_prefetch(const gchar* key) {
  g_return_if_fail(key != nullptr);
  start_opening_connection(key);
}

gboolean secure_key_store_plugin_use_prefetched(const gchar* key, void (*use)(const gchar* value, gpointer data),
                                                gpointer data) {
  g_return_val_if_fail(key != nullptr && use != nullptr, FALSE);
  Shared& state = shared();
  g_mutex_lock(&state.mutex);
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * G_TIME_SPAN_MILLISECOND;
  const gboolean asked = state.key != nullptr && g_str_equal(state.key, key);
  while (asked && !state.done && !state.taken) {
    if (!g_cond_wait_until(&state.ended, &state.mutex, deadline)) break;
  }
  SecretValue* value = asked && !state.taken ? g_steal_pointer(&state.value) : nullptr;
  state.taken = TRUE;
  g_mutex_unlock(&state.mutex);
  if (value == nullptr) return FALSE;
  use(secret_value_get_text(value), data);
  // The last reference: libsecret wipes the secret.
  secret_value_unref(value);
  return TRUE;
}

void secure_key_store_plugin_register_with_registrar(EnginePluginRegistrar* registrar) {
  engine_messenger_set_method_handler(engine_plugin_registrar_get_messenger(registrar), SECURE_KEY_STORE_CHANNEL,
                                      handle_method_call, nullptr, nullptr);
  start_opening_connection(nullptr);
}
