#pragma once

// The secure key store: one secret per key in the desktop's Secret Service,
// over the channel "SecureKeyStore":
//   read   (s key)          -> (ms)  the stored value, or nothing
//   write  (s key, s value) -> ()
//   delete (s key)          -> ()    deleting a missing entry succeeds
// A store that cannot be reached answers with an error, never a hang.

#include "engine_plugin_registrar.h"

G_BEGIN_DECLS

#define SECURE_KEY_STORE_CHANNEL "SecureKeyStore"

// How long one call may wait for the Secret Service by default: a store that
// has not answered by then (locked and prompting nobody, or hung) fails the
// call with the error "timeout", whose message says the time in Russian.
#define SECURE_KEY_STORE_DEFAULT_TIMEOUT_MS 8000u

// Also starts opening the connection to the Secret Service on a worker thread,
// once per process; calls that come before it is open wait for it.
void secure_key_store_plugin_register_with_registrar(EnginePluginRegistrar* registrar);

// Starts opening the connection now, and reads the entry `key` on the same
// worker as soon as it is open, before anything asks for it: the first read of
// `key` is then answered with what was found (or waits for it, within the
// same time limit as any call). Nothing is created or written here. A read
// ahead that failed is made again when the entry is asked for, so that answer
// is the store's as it is then; a write or delete of `key` before its first
// read drops what was read ahead. Only the connection's first use can read
// ahead: called after the plugin is registered, it does nothing.
void secure_key_store_plugin_prefetch(const gchar* key);

// For a thread other than the main one, which starts work with the entry read
// ahead before the main loop answers the application's read of it: waits for
// the read ahead of `key` to end (at most the call time limit) and calls `use`
// with what was found, then forgets its copy. Answers once per process: later
// calls, a `key` that was not read ahead, a missing entry, a failed read or a
// read still running at the limit answer FALSE and call nothing. The
// application's own read is answered as without this call.
gboolean secure_key_store_plugin_use_prefetched(const gchar* key, void (*use)(const gchar* value, gpointer data),
                                                gpointer data);

// How long one call may wait for the Secret Service before it fails.
void secure_key_store_plugin_set_timeout_ms(guint timeout_ms);

G_END_DECLS
