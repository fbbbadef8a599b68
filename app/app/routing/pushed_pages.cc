/*
 * Keeps widgets for pages pushed from code until a page stack asks for them, and reports when
 * those pages are gone. push stores an entry under a fresh name and hands that name to the router;
 * takeView finds the entry by it and gives the widget away. The entry outlives that handover,
 * since forgetGone needs its id and callback once the router drops the page.
 */
#include "app/routing/pushed_pages.h"

#include <utility>
#include <vector>

#include "app/routing/app_router.h"

namespace klemvora {
namespace {

constexpr const char* kNamePrefix = "pushed:";

// Holds the pushed widget; the widget goes with the view.
class PushedPageView final : public PageView {
 public:
  PushedPageView(Gtk::Widget& page, const Glib::ustring& title) : holder_(Gtk::ORIENTATION_VERTICAL) {
    holder_.get_style_context()->add_class("kv-page");
    page.set_vexpand(true);
    holder_.pack_start(page, true, true);
    page.show();
    if (auto accessible = holder_.get_accessible()) accessible->set_name(title);
  }
  Gtk::Widget& widget() override { return holder_; }

 private:
  Gtk::Box holder_;
};

}  // namespace

// forgetGone runs on each change of the router's pages, so a page's departure is noticed whatever
// caused it.
PushedPages::PushedPages(Router& router) : router_(router) {
  pagesChanged_ = router_.connectPagesChanged([this] { forgetGone(); });
}

// Cancels first, so no change reaches entries being torn down. Widgets already taken are null
// here, and deleting null does nothing. The onGone callbacks do not run.
PushedPages::~PushedPages() {
  pagesChanged_.cancel();
  for (auto& [name, entry] : entries_) delete entry.widget;
}

std::uint64_t PushedPages::push(const Glib::ustring& title, Gtk::Widget& page, std::function<void()> onGone) {
  // The counter only grows, so names are not reused: "pushed:1", then "pushed:2".
  std::string name = kNamePrefix + std::to_string(++counter_);
  Entry& entry = entries_[name];
  entry.title = title;
  entry.widget = &page;
  entry.onGone = std::move(onGone);
  // The page stack takes the widget while this call runs.
  entry.id = router_.pushAnonymous(name);
  return entry.id;
}

void PushedPages::remove(std::uint64_t id) { router_.remove(id); }

std::unique_ptr<PageView> PushedPages::takeView(const Page& page) {
  if (page.kind != Page::Kind::anonymous) return nullptr;
  const auto found = entries_.find(page.name);
  if (found == entries_.end() || found->second.widget == nullptr) return nullptr;
  // Nulling the pointer passes ownership to the view, so a second call for the same page returns
  // null.
  return std::make_unique<PushedPageView>(*std::exchange(found->second.widget, nullptr), found->second.title);
}

void PushedPages::forgetGone() {
  std::vector<std::function<void()>> gone;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // An id of 0 is a page being pushed right now.
    if (it->second.id == 0 || router_.contains(it->second.id)) {
      ++it;
      continue;
    }
    // Non-null only if no page stack ever took the widget.
    delete it->second.widget;
    if (it->second.onGone) gone.push_back(std::move(it->second.onGone));
    it = entries_.erase(it);
  }
  // Last: a callback may push or remove pages again.
  for (const auto& callback : gone) callback();
}

const Provider<std::shared_ptr<PushedPages>> pushedPagesProvider{
    "pushedPagesProvider",
    [](Ref& ref) {
      std::shared_ptr<Router> router = ref.watch(goRouterProvider);
      // Keeps the router it points into.
      return std::shared_ptr<PushedPages>(new PushedPages(*router), [router](PushedPages* pages) { delete pages; });
    },
    {.keepAlive = true}};

}  // namespace klemvora
