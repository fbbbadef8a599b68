#include "secure_key_store_plugin.h"

#include <libsecret/secret.h>

namespace {

// A D-Bus call that nobody answers would otherwise keep the caller waiting.
guint timeout_ms = 30000;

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

// One call in flight: the call to answer and the timer that cancels it.
struct Pending {
  EngineMethodCall* call;
  GCancellable* cancellable;
  guint timeout_source;
  gboolean timed_out;
};

gboolean on_timeout(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  pending->timeout_source = 0;
  pending->timed_out = TRUE;
  g_cancellable_cancel(pending->cancellable);
  return G_SOURCE_REMOVE;
}

Pending* pending_new(EngineMethodCall* call) {
  auto* pending = g_new0(Pending, 1);
  pending->call = engine_method_call_ref(call);
  pending->cancellable = g_cancellable_new();
  pending->timeout_source = g_timeout_add(timeout_ms, on_timeout, pending);
  return pending;
}

void pending_free(Pending* pending) {
  g_clear_handle_id(&pending->timeout_source, g_source_remove);
  g_object_unref(pending->cancellable);
  engine_method_call_unref(pending->call);
  g_free(pending);
}

// Answers with the Secret Service's error, or with "timeout" when ours fired.
void respond_failure(Pending* pending, const GError* error) {
  if (pending->timed_out) {
    engine_method_call_respond_error(pending->call, "timeout", "The secure key store did not answer in time");
  } else {
    engine_method_call_respond_error(pending->call, "unavailable", error->message);
  }
}

void on_lookup(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  gchar* value = secret_password_lookup_finish(result, &error);
  if (error != nullptr) {
    respond_failure(pending, error);
  } else {
    engine_method_call_respond_success(
        pending->call,
        g_variant_new("(ms)", value));
  }
  if (value != nullptr) secret_password_free(value);
  pending_free(pending);
}

void on_store(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  if (!secret_password_store_finish(result, &error)) {
    respond_failure(pending, error);
  } else {
    engine_method_call_respond_success(pending->call, nullptr);
  }
  pending_free(pending);
}

void on_clear(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_autoptr(GError) error = nullptr;
  // FALSE without an error means there was nothing to delete: that is success.
  secret_password_clear_finish(result, &error);
  if (error != nullptr) {
    respond_failure(pending, error);
  } else {
    engine_method_call_respond_success(pending->call, nullptr);
  }
  pending_free(pending);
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
    Pending* pending = pending_new(call);
    if (g_str_equal(method, "read")) {
      secret_password_lookup(key_store_schema(), pending->cancellable, on_lookup, pending, "key", key, nullptr);
    } else {
      secret_password_clear(key_store_schema(), pending->cancellable, on_clear, pending, "key", key, nullptr);
    }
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
    Pending* pending = pending_new(call);
    g_autofree gchar* label = g_strdup_printf("Клемвора: %s", key);
    secret_password_store(key_store_schema(), SECRET_COLLECTION_DEFAULT, label, value, pending->cancellable,
                          on_store, pending, "key", key, nullptr);
    return;
  }

  engine_method_call_respond_error(call, "not_implemented", method);
}

}  // namespace

void secure_key_store_plugin_set_timeout_ms(guint value) {
  timeout_ms = value;
}

void secure_key_store_plugin_register_with_registrar(EnginePluginRegistrar* registrar) {
  engine_messenger_set_method_handler(engine_plugin_registrar_get_messenger(registrar), SECURE_KEY_STORE_CHANNEL,
                                      handle_method_call, nullptr, nullptr);
}
