#pragma once

// Named method channels between the application and the native plugins.
//
// A plugin sets one handler per channel name; the application invokes a method
// by channel and method name with GVariant arguments. Every reply, success or
// error, reaches the caller's callback exactly once and always later on the
// main loop, never from inside engine_messenger_invoke().

#include <glib-object.h>

G_BEGIN_DECLS

#define ENGINE_TYPE_MESSENGER (engine_messenger_get_type())
G_DECLARE_FINAL_TYPE(EngineMessenger, engine_messenger, ENGINE, MESSENGER, GObject)

// Error codes the messenger itself replies with.
#define ENGINE_ERROR_NO_HANDLER "no_handler"
#define ENGINE_ERROR_NO_RESPONSE "no_response"

typedef struct _EngineMethodCall EngineMethodCall;

// A plugin's method handler. The call stays valid until the handler returns;
// to answer later, take a reference with engine_method_call_ref().
typedef void (*EngineMethodHandler)(EngineMethodCall* call, gpointer user_data);

// The caller's reply. On success `error_code` is NULL and `result` may be NULL
// (a method without a result); on failure `error_code` and `error_message` are
// set and `result` is NULL. The result is owned by the messenger.
typedef void (*EngineReplyCallback)(GVariant* result,
                                    const gchar* error_code,
                                    const gchar* error_message,
                                    gpointer user_data);

EngineMessenger* engine_messenger_new(void);

// Sets or, with a NULL handler, removes the handler of `channel`.
void engine_messenger_set_method_handler(EngineMessenger* messenger,
                                         const gchar* channel,
                                         EngineMethodHandler handler,
                                         gpointer user_data,
                                         GDestroyNotify destroy_notify);

// Invokes `method` on `channel`. `args` may be NULL; a floating reference is
// sunk. `callback` runs once on the main loop; `destroy_notify`, if given,
// frees `user_data` right after it.
void engine_messenger_invoke(EngineMessenger* messenger,
                             const gchar* channel,
                             const gchar* method,
                             GVariant* args,
                             EngineReplyCallback callback,
                             gpointer user_data,
                             GDestroyNotify destroy_notify);

EngineMethodCall* engine_method_call_ref(EngineMethodCall* call);
// Dropping the last reference without responding answers the caller with
// ENGINE_ERROR_NO_RESPONSE, so no caller waits for ever.
void engine_method_call_unref(EngineMethodCall* call);

const gchar* engine_method_call_get_channel(EngineMethodCall* call);
const gchar* engine_method_call_get_method(EngineMethodCall* call);
// The arguments, or NULL. Owned by the call.
GVariant* engine_method_call_get_args(EngineMethodCall* call);

// Answers the call. Only the first response counts; later ones are logged and
// dropped. A floating `result` is sunk.
void engine_method_call_respond_success(EngineMethodCall* call, GVariant* result);
void engine_method_call_respond_error(EngineMethodCall* call,
                                      const gchar* code,
                                      const gchar* message);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(EngineMethodCall, engine_method_call_unref)

G_END_DECLS
