/*
 * Places one sidebar panel beside the page on a wide window or in a sliding drawer on a narrow
 * one, and turns clicks on its entries into navigation. State comes in through subscriptions
 * (organization, metadata, collapsed flag, location) and through size changes, which pick the
 * mode. The mode, the collapsed flag and the drawer flag all take effect in arrange(), the one
 * place that gives the panel a parent; the change signal is emitted after it, so listeners such as
 * the menu button read a settled layout. The items and their buttons are parallel lists, rebuilt
 * together for each organization.
 */
#include "features/organizations/presentation/widgets/app_sidebar.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>

#include <sstream>

#include "app/routing/app_router.h"
#include "core/di/method_channels_provider.h"
#include "core/presentation/focus_panes.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/theme/app_breakpoints.h"
#include "core/theme/app_theme.h"
#include "core/theme/window_width.h"
#include "features/app_update/data/update_server.h"
#include "features/app_update/presentation/widgets/update_menu_card.h"
#include "features/organizations/presentation/controllers/organization_menu_controller.h"
#include "features/organizations/presentation/controllers/organization_settings_controller.h"
#include "features/organizations/presentation/widgets/organization_page.h"
#include "platform/url_opener.h"

namespace klemvora {
namespace {

constexpr const char* kLinkFailedMessage = "Не удалось открыть ссылку";

// Builds the rules from the colour scheme it is given. The flat fragment removes the background
// image, border and shadows that a GTK theme puts on buttons, and the negative outline offset
// draws the focus ring inside the rounded entry.
std::string sidebarStylesheet(const ColorScheme& s) {
  const std::string flat = " background-image: none; border: none; box-shadow: none; text-shadow: none;";
  std::ostringstream css;
  css << ".kv-sidebar {" << " background-color: " << s.surfaceContainerLow.css() << "; color: "
      << s.onSurface.css() << "; }\n"
      << ".kv-drawer { box-shadow: 0 0 16px rgba(0, 0, 0, 0.3); }\n"
      << ".kv-sidebar-title { font-size: 1.25em; font-weight: 500; }\n"
      << "button.kv-nav-item { background-color: transparent; color: " << s.onSurfaceVariant.css() << ";" << flat
      << " border-radius: 28px; padding: 0 16px; min-height: 56px; }\n"
      << "button.kv-nav-item:hover { background-color: alpha(" << s.onSurface.css() << ", 0.08); }\n"
      << "button.kv-nav-item:focus { outline: 2px solid " << s.primary.css() << "; outline-offset: -2px; }\n"
      << "button.kv-nav-item.kv-nav-item-selected { background-color: " << s.secondaryContainer.css()
      << "; color: " << s.onSecondaryContainer.css() << "; }\n"
      << "button.kv-nav-item.kv-nav-item-selected label { font-weight: bold; }\n";
  return css.str();
}

Gtk::Widget& divider(int spacing) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  line->get_style_context()->add_class("kv-divider");
  line->set_size_request(-1, 1);
  line->set_margin_top(spacing);
  line->set_margin_bottom(spacing);
  line->set_margin_start(16);
  line->set_margin_end(16);
  return *line;
}

}  // namespace

AppSidebarLayout::AppSidebarLayout(Gtk::Widget& pages, ScreenContext context) : context_(context), pages_(pages) {
  AppTheme::addStylesheetPart(&sidebarStylesheet);

  // The page row.
  inlineSlot_.set_no_show_all(true);
  // A show_all from outside must not reveal the slot: arrange() decides when it is visible.
  row_.pack_start(inlineSlot_, false, false);
  pages_.set_hexpand(true);
  row_.pack_start(pages_, true, true);
  // F6 goes between the sidebar and the page (or the panes of its own).
  markFocusPane(panel_);
  markFocusPane(pages_);
  add(row_);
  row_.show();
  pages_.show();

  // The drawer layer, shown only while the drawer is open.
  drawerRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_RIGHT);
  drawerRevealer_.set_transition_duration(200);
  drawerSlot_.get_style_context()->add_class("kv-drawer");
  drawerRevealer_.add(drawerSlot_);
  scrim_.get_style_context()->add_class("kv-scrim");
  // An event box paints its own background only with a visible window, and the scrim needs one to
  // dim the page.
  scrim_.set_visible_window(true);
  scrim_.add_events(Gdk::BUTTON_PRESS_MASK);
  scrim_.signal_button_press_event().connect([this](GdkEventButton*) {
    closeDrawer();
    // Marks the click as handled, so it closes the drawer and goes no further.
    return true;
  });
  drawerLayer_.pack_start(drawerRevealer_, false, false);
  drawerLayer_.pack_start(scrim_, true, true);
  // The order counts: show_all skips a widget with no_show_all set, so the children are made
  // visible first, then the layer is hidden, and only then is the flag set. Later a plain show()
  // on the layer is enough.
  drawerLayer_.show_all();
  drawerLayer_.hide();
  drawerLayer_.set_no_show_all(true);
  add_overlay(drawerLayer_);

  // The sidebar: header, divider, update notice, entries.
  panel_.get_style_context()->add_class("kv-sidebar");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.get_style_context()->add_class("kv-sidebar-title");
  headerIcon_.set_pixel_size(24);
  headerButton_.add(headerIcon_);
  headerButton_.set_relief(Gtk::RELIEF_NONE);
  headerButton_.get_style_context()->add_class("kv-icon-button");
  headerButton_.set_valign(Gtk::ALIGN_CENTER);
  headerButton_.signal_clicked().connect([this] {
    // The mode is read at click time, because the same header button serves both the drawer and
    // the inline sidebar.
    if (mode_ == Mode::narrow) {
      closeDrawer();
    } else {
      toggleCollapsed();
    }
  });
  header_.set_margin_start(24);
  header_.set_margin_end(12);
  header_.set_margin_top(12);
  header_.set_margin_bottom(12);
  header_.pack_start(title_, true, true);
  header_.pack_end(headerButton_, false, false);
  headerDivider_.get_style_context()->add_class("kv-divider");
  headerDivider_.set_size_request(-1, 1);
  panel_.pack_start(header_, false, false);
  panel_.pack_start(headerDivider_, false, false);
  updateCardSlot_.pack_start(*Gtk::make_managed<UpdateMenuCard>(context_.container), false, false);
  menu_.pack_start(updateCardSlot_, false, false);
  entryBox_.set_margin_top(8);
  entryBox_.set_margin_start(12);
  entryBox_.set_margin_end(12);
  menu_.pack_start(entryBox_, false, false);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  scroller_.add(menu_);
  panel_.pack_start(scroller_, true, true);
  panel_.show_all();

  // The listeners start only after the widgets are assembled, since fireImmediately calls them
  // right here. The entries are built before the selection is worked out, because
  // updateSelection() walks the lists that buildEntries() fills.
  orgIdSubscription_ = context_.container.listen(
      currentOrgIdProvider,
      [this](const std::string& orgId) {
        buildEntries(orgId);
        updateSelection();
      },
      {.fireImmediately = true});
  metaSubscription_ = context_.container.listen(
      currentOrganizationMetaProvider,
      [this](const AsyncValue<std::optional<OrganizationMetaEntity>>& meta) {
        const auto* value = meta.valueOrNull();
        // The title is blank both while there is no value and when the value is an empty optional.
        title_.set_text(value != nullptr && value->has_value() ? (*value)->name : std::string());
      },
      {.fireImmediately = true});
  collapsedSubscription_ = context_.container.listen(
      menuCollapsedProvider,
      [this](const bool& collapsed) {
        collapsed_ = collapsed;
        arrange();
        changed_.emit();
      },
      {.fireImmediately = true});
  locationSubscription_ = context_.router.connectLocationChanged([this](const Location&) { updateSelection(); });
  arrange();
}

AppSidebarLayout::~AppSidebarLayout() {
  lifeline_.reset();
  // The subscriptions end before the widgets are taken apart, so no callback can rearrange a
  // half-dismantled layout.
  locationSubscription_.cancel();
  collapsedSubscription_.cancel();
  metaSubscription_.cancel();
  orgIdSubscription_.cancel();
  // The pages belong to the organization shell, and the sidebar moves
  // between two parents: neither may be destroyed with a container here.
  row_.remove(pages_);
  // The panel has no parent when the sidebar is collapsed on a wide window.
  if (Gtk::Container* parent = panel_.get_parent()) parent->remove(panel_);
}

// Starts at the parent, so a layout never finds itself, and the nearest one wins. Returns null
// outside a sidebar layout.
AppSidebarLayout* AppSidebarLayout::enclosing(Gtk::Widget& widget) {
  for (Gtk::Widget* w = widget.get_parent(); w != nullptr; w = w->get_parent()) {
    if (auto* layout = dynamic_cast<AppSidebarLayout*>(w)) return layout;
  }
  return nullptr;
}

void AppSidebarLayout::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  const auto modeFor = [](int width) {
    // Without a positive window width there is nothing to choose by, and the panel is placed
    // nowhere.
    if (width <= 0) return Mode::none;
    return AppBreakpoints::isWiderThan(width, AppBreakpoints::medium) ? Mode::wide : Mode::narrow;
  };
  // At most one switch is pending at a time. Its callback measures the window again, so after
  // several quick resizes the latest width decides, and applyMode() does nothing if the mode has
  // come back to what it was.
  if (modeFor(windowWidth(*this)) != mode_ && !modeSwitch_.connected()) {
    // Switched after this allocation: moving the sidebar while GTK allocates
    // would make it lay out a tree that no longer exists.
    modeSwitch_ = later(*this, [this, modeFor] { applyMode(modeFor(windowWidth(*this))); });
  }
}

void AppSidebarLayout::applyMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  // A narrow window has no state of its own: the drawer starts closed.
  drawerOpen_ = false;
  arrange();
  changed_.emit();
}

// Brings the widgets in line with mode_, collapsed_ and drawerOpen_, and can be called repeatedly.
// Narrow puts the panel in the drawer slot even while the drawer is closed; wide puts it inline
// unless collapsed. For example, wide with collapsed_ true leaves target null: the panel is taken
// out and both slots are hidden.
void AppSidebarLayout::arrange() {
  Gtk::Box* target = nullptr;
  if (mode_ == Mode::wide && !collapsed_) target = &inlineSlot_;
  if (mode_ == Mode::narrow) target = &drawerSlot_;
  Gtk::Container* parent = panel_.get_parent();
  if (parent != target) {
    // A widget can have only one parent, so it leaves the old one first. The panel is a member,
    // not a managed widget, and survives being without a parent.
    if (parent != nullptr) parent->remove(panel_);
    if (target != nullptr) target->pack_start(panel_, true, true);
  }
  inlineSlot_.set_visible(target == &inlineSlot_);
  drawerSlot_.set_visible(target == &drawerSlot_);

  const bool narrow = mode_ == Mode::narrow;
  const Glib::ustring purpose = narrow ? "Закрыть меню" : "Свернуть меню";
  headerIcon_.set_from_icon_name(narrow ? "window-close-symbolic" : "sidebar-show-symbolic", Gtk::ICON_SIZE_BUTTON);
  headerIcon_.set_pixel_size(24);
  headerButton_.set_tooltip_text(purpose);
  setAccessibleName(headerButton_, purpose);

  const bool drawerShown = narrow && drawerOpen_;
  if (drawerShown && !drawerLayer_.get_visible()) {
    // Shown closed first, so the drawer slides in from the edge.
    drawerRevealer_.set_reveal_child(false);
    drawerLayer_.show();
  }
  drawerRevealer_.set_reveal_child(drawerShown);
  // The layer is hidden at once, so closing shows no slide, and the scrim stops covering the page
  // immediately.
  if (!drawerShown) drawerLayer_.hide();
  // Behind the open drawer the page takes no click, key or action of the
  // accessibility bus.
  row_.set_sensitive(!drawerShown);
}

bool AppSidebarLayout::on_focus(Gtk::DirectionType direction) {
  // Tab goes round the open drawer's controls only.
  if (drawerOpen_ && mode_ == Mode::narrow) return drawerLayer_.child_focus(direction);
  return Gtk::Overlay::on_focus(direction);
}

bool AppSidebarLayout::on_key_press_event(GdkEventKey* event) {
  // Escape is consumed only while the drawer is open; otherwise it takes GTK's usual path.
  if (drawerOpen_ && event->keyval == GDK_KEY_Escape) {
    closeDrawer();
    return true;
  }
  return Gtk::Overlay::on_key_press_event(event);
}

void AppSidebarLayout::toggleCollapsed() {
  // Only the provider is changed here. Its listener from the constructor then updates collapsed_,
  // rearranges and emits the signal, so a change made elsewhere has the same effect.
  context_.container.notifier(menuCollapsedProvider).toggle();
}

void AppSidebarLayout::openDrawer() {
  if (mode_ != Mode::narrow || drawerOpen_) return;
  // Remembered before arrange() makes the page row insensitive, because GTK takes the focus away
  // from a widget that becomes insensitive.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) drawerOpener_.set(window->get_focus());
  drawerOpen_ = true;
  arrange();
  changed_.emit();
  // Its first control; the drawer is not drawn yet, so Tab's own search
  // (which skips what is not drawn) would find nothing.
  headerButton_.grab_focus();
}

void AppSidebarLayout::closeDrawer() {
  if (!drawerOpen_) return;
  drawerOpen_ = false;
  // Has to come before the refocus below: it makes the page row sensitive again, and an
  // insensitive widget cannot take the focus.
  arrange();
  changed_.emit();
  // Back to "Открыть меню"; when it has gone (a chosen entry opens another
  // page) the new page takes the focus.
  if (!drawerOpener_.refocus()) row_.child_focus(Gtk::DIR_TAB_FORWARD);
  drawerOpener_.set(nullptr);
}

// Removing the managed buttons destroys them, so entries_ is cleared along with them. Afterwards
// entries_[i] is the button for items_[i], which updateSelection() and choose() rely on.
void AppSidebarLayout::buildEntries(const std::string& orgId) {
  for (Gtk::Widget* child : entryBox_.get_children()) entryBox_.remove(*child);
  entries_.clear();
  items_ = sidebarMenuItems(orgId);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Dividers go into the box but not into entries_, so they do not shift the indexes.
    if (i == kChangeOrganizationIndex) entryBox_.pack_start(divider(8), false, false);
    if (i == kUserGuideIndex) entryBox_.pack_start(divider(0), false, false);
    const MenuNavItem& item = items_[i];
    auto* button = Gtk::make_managed<SelectableButton>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->get_style_context()->add_class("kv-nav-item");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(item.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon->set_pixel_size(24);
    auto* label = Gtk::make_managed<Gtk::Label>(item.title);
    label->set_xalign(0.0f);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    content->pack_start(*icon, false, false);
    content->pack_start(*label, false, true);
    if (i == kUserGuideIndex) {
      // The guide opens outside the application, in the browser.
      auto* external = Gtk::make_managed<Gtk::Image>();
      external->set_from_icon_name("window-new-symbolic", Gtk::ICON_SIZE_MENU);
      external->set_pixel_size(16);
      content->pack_start(*external, false, false);
    }
    button->add(*content);
    setAccessibleName(*button, item.title);
    // Captures the index, not the item: choose() looks the item up when clicked, and items_ is
    // replaced as a whole on a rebuild.
    button->signal_clicked().connect([this, i] { choose(i); });
    entryBox_.pack_start(*button, false, false);
    entries_.push_back(button);
  }
  auto* end = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // Empty space as tall as an entry's minimum height, below the last entry.
  end->set_size_request(-1, 56);
  entryBox_.pack_start(*end, false, false);
  entryBox_.show_all();
}

void AppSidebarLayout::updateSelection() {
  // An index beyond the last entry leaves no entry selected.
  selected_ = selectedMenuIndex(items_, context_.router.location().uri());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto style = entries_[i]->get_style_context();
    if (i == selected_) {
      style->add_class("kv-nav-item-selected");
    } else {
      style->remove_class("kv-nav-item-selected");
    }
    // The style class changes only the look; the button is told its state separately.
    entries_[i]->setSelected(i == selected_);
  }
}

void AppSidebarLayout::choose(std::size_t index) {
  if (index >= items_.size()) return;
  // A copy, because the navigation callback keeps the route for itself and items_ may be rebuilt
  // in the meantime.
  const std::string route = items_[index].route;
  // Closed before navigating, so the page row is sensitive again and the focus has left the
  // drawer.
  if (mode_ == Mode::narrow) closeDrawer();
  if (route == kUserGuideRoute) {
    openUserGuide();
    return;
  }
  // The route of the "change organization" entry is a marker that is never handed to the router:
  // it is translated to "/" here. Ordinary entries replace the location with go().
  navigateSoon(context_.container, [route](Router& router) {
    if (route == kChangeOrganizationRoute) {
      router.go("/");
    } else if (route == kAppSettingsRoute) {
      // Pushed, so "back" returns to this organization's page.
      router.push(kAppSettingsRoute);
    } else {
      router.go(route);
    }
  });
}

// The callbacks capture the channels, the toast service and the address by value and not the
// layout, so an answer that arrives after the sidebar has gone can still show its toast.
void AppSidebarLayout::openUserGuide() {
  const std::shared_ptr<SnackBarService> toasts = context_.container.read(snackBarServiceProvider);
  MethodChannels* channels = nullptr;
  try {
    channels = context_.container.read(methodChannelsProvider);
  } catch (const std::exception& e) {
    // A read that throws ends like one that returns null: channels stays null and the toast below
    // appears.
    g_debug("cannot open the user guide: %s", e.what());
  }
  if (channels == nullptr) {
    toasts->showError(kLinkFailedMessage);
    return;
  }
  const std::string url = userGuideUrl();
  UrlOpener(*channels).canLaunch(url, [channels, toasts, url](bool ok, std::optional<ChannelError> error) {
    // A refusal may come without an error object; the log line is then skipped, but the user still
    // gets the toast.
    if (!ok) {
      if (error) g_debug("cannot open %s: %s", url.c_str(), error->message.c_str());
      toasts->showError(kLinkFailedMessage);
      return;
    }
    // Launching waits for a positive answer to the check and can still fail by itself, so it
    // reports failure separately.
    UrlOpener(*channels).launch(url, [toasts, url](bool launched, std::optional<ChannelError> launchError) {
      if (launched) return;
      if (launchError) g_debug("cannot open %s: %s", url.c_str(), launchError->message.c_str());
      toasts->showError(kLinkFailedMessage);
    });
  });
}

}  // namespace klemvora
