/*
 * Hands each native plugin a registrar of its own, made from the view and released when the
 * function returns.
 */
#include "generated_plugin_registrant.h"

#include "secure_key_store_plugin.h"
#include "url_opener_plugin.h"

void fl_register_plugins(EngineView* registry) {
  g_autoptr(EnginePluginRegistrar) secure_key_store_registrar =
      engine_view_get_registrar_for_plugin(registry, "SecureKeyStorePlugin");
  // Also starts opening the key store's connection, unless an earlier prefetch already did.
  secure_key_store_plugin_register_with_registrar(secure_key_store_registrar);

  g_autoptr(EnginePluginRegistrar) url_opener_registrar =
      engine_view_get_registrar_for_plugin(registry, "UrlOpenerPlugin");
  url_opener_plugin_register_with_registrar(url_opener_registrar);
}
