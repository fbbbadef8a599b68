#pragma once

#include "engine_view.h"

G_BEGIN_DECLS

// Registers the native plugins on the view, the secure key store first.
void fl_register_plugins(EngineView* registry);

G_END_DECLS
