#pragma once

// Opens URIs with the desktop's default handlers, over the channel "UrlOpener":
//   canLaunch (s uri) -> (b)  whether a handler exists for the URI's scheme
//   launch    (s uri) -> (b)  whether the handler was started

#include "engine_plugin_registrar.h"

G_BEGIN_DECLS

#define URL_OPENER_CHANNEL "UrlOpener"

void url_opener_plugin_register_with_registrar(EnginePluginRegistrar* registrar);

G_END_DECLS
