/*
 * Routes a method call to the handler registered for its channel and carries the answer back.
 * engine_messenger_invoke() runs the handler synchronously with a reference-counted call that owns
 * a Reply. Whatever answers first, be it the handler, a failed lookup or the last unref, hands
 * that Reply to post_reply(), which queues deliver_reply() on the default main context. A non-null
 * reply pointer in the call is the only record that an answer is still due, and this is what keeps
 * answers to one per call.
 */
#include "engine_messenger.h"

struct _EngineMessenger {
  GObject parent_instance;
  GHashTable* handlers;  // channel name -> Handler*
};

G_DEFINE_TYPE(EngineMessenger, engine_messenger, G_TYPE_OBJECT)

namespace {

struct Handler {
  EngineMethodHandler func;
  gpointer user_data;
  GDestroyNotify destroy_notify;
};

// The handler table calls this for each value it drops, so replacing a handler, removing it or
// finalizing the messenger all release user_data through here.
void handler_free(gpointer data) {
  auto* handler = static_cast<Handler*>(data);
  if (handler->destroy_notify != nullptr) handler->destroy_notify(handler->user_data);
  g_free(handler);
}

// A reply waiting for its turn on the main loop.
struct Reply {
  EngineReplyCallback callback;
  gpointer user_data;
  GDestroyNotify destroy_notify;
  GVariant* result;
  gchar* error_code;
  gchar* error_message;
};

// The callback comes first because it may still use user_data, which destroy_notify then releases.
// The result and both strings die after it returns, so a callback that needs them longer must copy
// them or take a reference.
gboolean deliver_reply(gpointer data) {
  auto* reply = static_cast<Reply*>(data);
  if (reply->callback != nullptr) {
    reply->callback(reply->result, reply->error_code, reply->error_message, reply->user_data);
  }
  if (reply->destroy_notify != nullptr) reply->destroy_notify(reply->user_data);
  if (reply->result != nullptr) g_variant_unref(reply->result);
  g_free(reply->error_code);
  g_free(reply->error_message);
  g_free(reply);
  return G_SOURCE_REMOVE;
}

}  // namespace

struct _EngineMethodCall {
  gint ref_count;
  gchar* channel;
  gchar* method;
  GVariant* args;
  // Set until the call is answered; handing it to the main loop clears it.
  Reply* reply;
};

namespace {

// Needs a call that is still unanswered: call->reply is used without a check. Clearing it before
// queuing marks the call as answered, so a later response is dropped and the final unref sends no
// second reply.
void post_reply(EngineMethodCall* call, GVariant* result, const gchar* code, const gchar* message) {
  Reply* reply = call->reply;
  call->reply = nullptr;
  // A floating result becomes ours and an ordinary one gains a reference; either way the unref in
  // deliver_reply() balances it.
  reply->result = result != nullptr ? g_variant_ref_sink(result) : nullptr;
  reply->error_code = g_strdup(code);
  reply->error_message = g_strdup(message);
  // Default priority puts the reply ahead of work queued at idle priority. The source owns the
  // Reply from here on, and deliver_reply() frees it.
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver_reply, reply, nullptr);
}

}  // namespace

// Replies already queued hold no pointer to the messenger, so they are still delivered after it is
// gone.
static void engine_messenger_finalize(GObject* object) {
  auto* self = ENGINE_MESSENGER(object);
  g_hash_table_unref(self->handlers);
  G_OBJECT_CLASS(engine_messenger_parent_class)->finalize(object);
}

static void engine_messenger_class_init(EngineMessengerClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = engine_messenger_finalize;
}

static void engine_messenger_init(EngineMessenger* self) {
  // The table owns its keys and values, hence the copied channel name and the heap-allocated
  // Handler put in below.
  self->handlers = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, handler_free);
}

EngineMessenger* engine_messenger_new(void) {
  return ENGINE_MESSENGER(g_object_new(ENGINE_TYPE_MESSENGER, nullptr));
}

void engine_messenger_set_method_handler(EngineMessenger* messenger,
                                         const gchar* channel,
                                         EngineMethodHandler handler,
                                         gpointer user_data,
                                         GDestroyNotify destroy_notify) {
  g_return_if_fail(ENGINE_IS_MESSENGER(messenger));
  g_return_if_fail(channel != nullptr);
  if (handler == nullptr) {
    g_hash_table_remove(messenger->handlers, channel);
    return;
  }
  auto* entry = g_new0(Handler, 1);
  entry->func = handler;
  entry->user_data = user_data;
  entry->destroy_notify = destroy_notify;
  // Replacing frees the previous key and Handler, so the old handler's destroy_notify runs before
  // this function returns.
  g_hash_table_replace(messenger->handlers, g_strdup(channel), entry);
}

void engine_messenger_invoke(EngineMessenger* messenger,
                             const gchar* channel,
                             const gchar* method,
                             GVariant* args,
                             EngineReplyCallback callback,
                             gpointer user_data,
                             GDestroyNotify destroy_notify) {
  g_return_if_fail(ENGINE_IS_MESSENGER(messenger));
  g_return_if_fail(channel != nullptr && method != nullptr);

  auto* call = g_new0(EngineMethodCall, 1);
  // This first reference belongs to engine_messenger_invoke() itself and keeps the call valid
  // while the handler runs.
  call->ref_count = 1;
  call->channel = g_strdup(channel);
  call->method = g_strdup(method);
  call->args = args != nullptr ? g_variant_ref_sink(args) : nullptr;
  call->reply = g_new0(Reply, 1);
  call->reply->callback = callback;
  call->reply->user_data = user_data;
  call->reply->destroy_notify = destroy_notify;

  auto* handler = static_cast<Handler*>(g_hash_table_lookup(messenger->handlers, channel));
  if (handler == nullptr) {
    g_autofree gchar* message = g_strdup_printf("No handler is registered for channel \"%s\"", channel);
    post_reply(call, nullptr, ENGINE_ERROR_NO_HANDLER, message);
  } else {
    handler->func(call, handler->user_data);
  }
  // With no reference taken by the handler the count goes from 1 to 0, and a call left unanswered
  // gets its no_response reply here. If the handler took one, it goes from 2 to 1 and the call
  // stays open for a later answer.
  engine_method_call_unref(call);
}

EngineMethodCall* engine_method_call_ref(EngineMethodCall* call) {
  g_return_val_if_fail(call != nullptr, nullptr);
  g_atomic_int_inc(&call->ref_count);
  return call;
}

void engine_method_call_unref(EngineMethodCall* call) {
  g_return_if_fail(call != nullptr);
  // Only the thread that takes the count to zero goes on to the clean-up.
  if (!g_atomic_int_dec_and_test(&call->ref_count)) return;
  // This must come before the frees below, since the message is built from the channel and method
  // names.
  if (call->reply != nullptr) {
    g_autofree gchar* message =
        g_strdup_printf("The handler of \"%s\" did not answer \"%s\"", call->channel, call->method);
    post_reply(call, nullptr, ENGINE_ERROR_NO_RESPONSE, message);
  }
  g_free(call->channel);
  g_free(call->method);
  if (call->args != nullptr) g_variant_unref(call->args);
  g_free(call);
}

const gchar* engine_method_call_get_channel(EngineMethodCall* call) {
  return call->channel;
}

const gchar* engine_method_call_get_method(EngineMethodCall* call) {
  return call->method;
}

GVariant* engine_method_call_get_args(EngineMethodCall* call) {
  return call->args;
}

void engine_method_call_respond_success(EngineMethodCall* call, GVariant* result) {
  g_return_if_fail(call != nullptr);
  if (call->reply == nullptr) {
    g_warning("%s.%s answered twice; the later answer is dropped", call->channel, call->method);
    // Sinking before the unref frees a floating result that nobody else owns, and leaves an
    // ordinary one with the references it had.
    if (result != nullptr) g_variant_unref(g_variant_ref_sink(result));
    return;
  }
  post_reply(call, result, nullptr, nullptr);
}

void engine_method_call_respond_error(EngineMethodCall* call, const gchar* code, const gchar* message) {
  g_return_if_fail(call != nullptr && code != nullptr);
  if (call->reply == nullptr) {
    g_warning("%s.%s answered twice; the later answer is dropped", call->channel, call->method);
    return;
  }
  post_reply(call, nullptr, code, message != nullptr ? message : "");
}
