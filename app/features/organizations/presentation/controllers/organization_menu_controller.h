#pragma once

// Whether the wide sidebar is collapsed.

#include "platform/providers/providers.h"

namespace klemvora {

// Starts expanded; changes only through `toggle`.
class MenuCollapsed : public Notifier<bool> {
 public:
  bool build(Ref& ref) override;
  // Flips the value and returns the new one.
  bool toggle();
};

// Auto-disposed: the sidebar watches it on every organization page, so it
// survives moving between them, and the next organization opened after the
// list starts with the sidebar expanded again.
extern const NotifierProvider<MenuCollapsed> menuCollapsedProvider;

}  // namespace klemvora
