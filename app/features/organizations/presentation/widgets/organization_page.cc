#include "features/organizations/presentation/widgets/organization_page.h"

#include <algorithm>
#include <sstream>

#include "app/routing/app_router.h"
#include "core/theme/app_breakpoints.h"
#include "core/theme/app_theme.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"

namespace klemvora {
namespace {

std::string organizationStylesheet(const ColorScheme& s) {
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
      << "button.kv-nav-item.kv-nav-item-selected label { font-weight: bold; }\n"
      << ".kv-field-error { color: " << s.error.css() << "; }\n"
      << ".kv-field-counter, .kv-field-label { color: " << s.onSurfaceVariant.css() << "; }\n"
      << ".kv-sheet-title { font-size: 1.5em; }\n";
  return css.str();
}

}  // namespace

void installOrganizationStyles() {
  AppTheme::addStylesheetPart(&organizationStylesheet);
}

void navigateSoon(ProviderContainer& container, std::function<void(Router&)> navigate) {
  std::weak_ptr<Router> router = container.read(goRouterProvider);
  Glib::signal_idle().connect_once([router = std::move(router), navigate = std::move(navigate)] {
    if (auto alive = router.lock()) navigate(*alive);
  });
}

// ------------------------------------------------------------ CenteredColumn

CenteredColumn::CenteredColumn(WidthRule childWidth) : childWidth_(std::move(childWidth)) {
  set_hexpand(true);
}

CenteredColumn::WidthRule CenteredColumn::atMost(int maxWidth) {
  return [maxWidth](int width) { return std::min(width, maxWidth); };
}

CenteredColumn::WidthRule CenteredColumn::detailsPadding() {
  return [](int width) {
    const double padding = AppBreakpoints::getDetailsHorizontalPadding(width);
    return std::max(0, width - static_cast<int>(2 * padding));
  };
}

int CenteredColumn::childWidthFor(int width) const { return std::max(0, std::min(width, childWidth_(width))); }

Gtk::SizeRequestMode CenteredColumn::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void CenteredColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child != nullptr && child->get_visible()) {
    child->get_preferred_width(minimum, natural);
  }
}

void CenteredColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child != nullptr && child->get_visible()) {
    child->get_preferred_height(minimum, natural);
  }
}

void CenteredColumn::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child != nullptr && child->get_visible()) {
    int childMin = 0;
    int childNat = 0;
    child->get_preferred_width(childMin, childNat);
    child->get_preferred_height_for_width(std::max(childMin, childWidthFor(width)), minimum, natural);
  }
}

void CenteredColumn::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (child == nullptr || !child->get_visible()) return;
  int childMin = 0;
  int childNat = 0;
  child->get_preferred_width(childMin, childNat);
  const int width = std::max(childMin, childWidthFor(allocation.get_width()));
  Gtk::Allocation inner(allocation.get_x() + std::max(0, (allocation.get_width() - width) / 2), allocation.get_y(),
                        width, allocation.get_height());
  child->size_allocate(inner);
}

// ---------------------------------------------------------- OrganizationPage

OrganizationPage::OrganizationPage(const Glib::ustring& title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), menuButton_(std::make_unique<AppMenuButton>()) {
  installOrganizationStyles();
  get_style_context()->add_class("kv-page");
  appBar_.get_style_context()->add_class("kv-page-header");
  title_.set_text(title);
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_margin_start(12);
  title_.set_margin_top(12);
  title_.set_margin_bottom(12);
  title_.get_style_context()->add_class("kv-page-title");
  appBar_.pack_start(*menuButton_, false, false);
  appBar_.pack_start(title_, true, true);
  pack_start(appBar_, false, false);
  body_.set_vexpand(true);
  pack_start(body_, true, true);
  show_all();
  if (auto accessible = get_accessible()) accessible->set_name(title);
}

OrganizationPage::~OrganizationPage() {
  appBar_.remove(*menuButton_);
}

std::unique_ptr<PageView> makeOrganizationPlaceholderPage(const Glib::ustring& title) {
  return std::make_unique<WidgetPageView>(std::make_unique<OrganizationPage>(title));
}

}  // namespace klemvora
