/*
 * Overlays a dot on a child widget and ties its visibility to the shared update state: a selector
 * reduces each state to one flag, and the listener copies that flag to the dot.
 */
#include "features/app_update/presentation/widgets/update_menu_badge.h"

#include "features/app_update/presentation/providers/app_update_provider.h"
#include "features/app_update/presentation/widgets/update_notice_styles.h"

namespace klemvora {

UpdateMenuBadge::UpdateMenuBadge(Gtk::Widget& child, ProviderContainer& container) {
  installUpdateNoticeStyles();
  add(child);
  dot_.get_style_context()->add_class("kv-update-badge");
  dot_.set_size_request(8, 8);
  dot_.set_halign(Gtk::ALIGN_END);
  dot_.set_valign(Gtk::ALIGN_START);
  dot_.set_margin_top(4);
  dot_.set_margin_end(4);
  // A parent's show_all must not reveal the dot while no update is known.
  dot_.set_no_show_all(true);
  add_overlay(dot_);
  // Pointer clicks on the dot go to the button beneath.
  set_overlay_pass_through(dot_, true);
  subscription_ = container.listen(
      select(appUpdateProvider,
             [](const AsyncValue<AppUpdate::Offer>& value) {
               // Null means the state holds no value at all, a pointer to an empty offer means no
               // newer version was found; both hide the dot.
               const AppUpdate::Offer* offer = value.valueOrNull();
               return offer != nullptr && offer->has_value();
             }),
      [this](const bool& known) { dot_.set_visible(known); }, {.fireImmediately = true});
}

UpdateMenuBadge::~UpdateMenuBadge() { subscription_.cancel(); }

}  // namespace klemvora
