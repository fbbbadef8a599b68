#include "platform/router/page_stack_view.h"

#include <set>
#include <utility>

namespace klemvora {

namespace {

// What a page's view is told about when it changes. A shell's own location
// never changes (it matches no path of its own): it is about the pages it
// holds, so its view hears of every change of those (another organization's
// pages in the same shell, for one).
std::string addressOf(const Page& page) {
  if (page.kind != Page::Kind::shell) return page.match.location.uri();
  std::string address = page.match.location.uri();
  for (const Page& inner : page.stack) address += " " + addressOf(inner);
  return address;
}

}  // namespace

PageStackView::PageStackView(Factory factory) : factory_(std::move(factory)) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  set_hexpand(true);
  set_vexpand(true);
}

PageStackView::~PageStackView() {
  // The page widgets belong to their views; take them out before they go.
  if (gobj() == nullptr) return;
  for (auto& [id, entry] : entries_) remove(entry.view->widget());
}

PageView* PageStackView::viewOf(std::uint64_t pageId) const {
  const auto found = entries_.find(pageId);
  return found == entries_.end() ? nullptr : found->second.view.get();
}

void PageStackView::showPages(const std::vector<Page>& pages) {
  std::set<std::uint64_t> wanted;
  for (const Page& page : pages) {
    wanted.insert(page.id);
    auto found = entries_.find(page.id);
    if (found == entries_.end()) {
      Entry entry{factory_(page), addressOf(page)};
      Gtk::Widget& widget = entry.view->widget();
      add(widget, std::to_string(page.id));
      widget.show();
      found = entries_.emplace(page.id, std::move(entry)).first;
    } else if (std::string address = addressOf(page); found->second.address != address) {
      found->second.address = std::move(address);
      found->second.view->update(page);
    }
    if (page.kind == Page::Kind::shell) {
      if (PageStackView* inner = found->second.view->innerStack()) inner->showPages(page.stack);
    }
  }
  // Show the new top before the old one goes, so nothing else flashes up.
  if (!pages.empty()) set_visible_child(std::to_string(pages.back().id));
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    remove(it->second.view->widget());
    it = entries_.erase(it);
  }
}

RouterView::RouterView(Router& router, Factory factory) : PageStackView(std::move(factory)), router_(router) {
  showPages(router.pages());
  pagesChanged_ = router.connectPagesChanged([this] {
    showPages(router_.pages());
    // Once the new page has laid itself out and shown what it has.
    if (!focusSoon_.connected()) {
      focusSoon_ = Glib::signal_idle().connect([this] {
        focusTopPage();
        return false;
      });
    }
  });
}

RouterView::~RouterView() { focusSoon_.disconnect(); }

void RouterView::focusTopPage() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr || !is_sensitive()) return;
  // A control still on screen (one the user moved to meanwhile) keeps it.
  if (Gtk::Widget* focus = window->get_focus(); focus != nullptr && focus->get_is_drawable()) return;
  const auto& pages = router_.pages();
  if (pages.empty()) return;
  PageView* view = viewOf(pages.back().id);
  if (view == nullptr) return;
  if (PageStackView* inner = view->innerStack()) {
    if (PageView* innerView = inner->viewOf(router_.top().id)) {
      if (innerView->widget().child_focus(Gtk::DIR_TAB_FORWARD)) return;
    }
  }
  view->widget().child_focus(Gtk::DIR_TAB_FORWARD);
}

}  // namespace klemvora
