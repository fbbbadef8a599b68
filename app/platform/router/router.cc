/*
 * Matches locations against the route table and keeps the resulting tree of pages. A navigation
 * builds fresh pages with `pagesFor`, which parses the text, finds the chain of routes with
 * `match` and nests the pages inside their shells; it then merges these into `pages_`. Methods
 * that alter the stacks finish in `changed`, which derives the current location from the pages and
 * tells the listeners. Matches point into `routes_`, so the table must stay unmodified for as long
 * as the router lives.
 */
#include "platform/router/router.h"

#include <algorithm>
#include <utility>

namespace klemvora {

namespace {

// Empty pieces are dropped: "/" gives no segments and so matches without using up any of the path,
// and a leading slash makes no difference.
std::vector<std::string> patternSegments(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// Joins the raw segments, so the result is still encoded and can be parsed again. For "/a/b" a
// count of 1 gives "/a", and 0 gives "/".
std::string matchedLocation(const Location& location, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += "/" + location.rawSegments()[i];
  return path.empty() ? "/" : path;
}

// Depth first, in table order; a route that matches a prefix of the path but
// none of whose children match the rest gives way to the next route.
bool matchIn(const std::vector<Route>& routes, const Location& location, std::size_t position,
              std::vector<RouteMatch>& chain, std::map<std::string, std::string>& parameters) {
  const auto& segments = location.segments();
  for (const Route& route : routes) {
    if (route.shell) {
      // A shell uses up no segments, so its children start at the same position. It stays in the
      // chain only when one of them matches.
      chain.push_back(RouteMatch{&route, matchedLocation(location, position), location, {}});
      if (matchIn(route.routes, location, position, chain, parameters)) return true;
      chain.pop_back();
      continue;
    }
    const auto pattern = patternSegments(route.path);
    if (position + pattern.size() > segments.size()) continue;
    // A route can store a parameter and fail on a later segment or in its children; the copy
    // undoes that before the next route is tried.
    const auto saved = parameters;
    bool matches = true;
    for (std::size_t i = 0; i < pattern.size() && matches; ++i) {
      const std::string& segment = segments[position + i];
      if (pattern[i].front() == ':') {
        if (segment.empty()) {
          matches = false;
        } else {
          parameters[pattern[i].substr(1)] = segment;
        }
      } else {
        matches = pattern[i] == segment;
      }
    }
    if (!matches) {
      parameters = saved;
      continue;
    }
    const std::size_t next = position + pattern.size();
    chain.push_back(RouteMatch{&route, matchedLocation(location, next), location, {}});
    // The whole path is used up, so this route wins before its children are looked at. For
    // "/settings" under a "/" route, "/" leaves one segment over and its child "settings"
    // completes the chain.
    if (next == segments.size()) return true;
    if (matchIn(route.routes, location, next, chain, parameters)) return true;
    chain.pop_back();
    parameters = saved;
  }
  return false;
}

void visiblePages(std::vector<Page>& stack, std::vector<Page*>& out) {
  for (Page& page : stack) {
    out.push_back(&page);
    if (page.kind == Page::Kind::shell) visiblePages(page.stack, out);
  }
}

// The topmost page that carries a location: a route page or a not-found page.
Page* topmostLocated(std::vector<Page>& stack) {
  std::vector<Page*> pages;
  visiblePages(stack, pages);
  // The list runs from bottom to top with a shell ahead of its contents, so reading it backwards
  // reaches the innermost top page first.
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    if ((*it)->kind == Page::Kind::route || (*it)->kind == Page::Kind::notFound) return *it;
  }
  return nullptr;
}

void dropAnonymous(std::vector<Page>& stack) {
  std::erase_if(stack, [](const Page& page) { return page.kind == Page::Kind::anonymous; });
  for (Page& page : stack) {
    if (page.kind == Page::Kind::shell) dropAnonymous(page.stack);
  }
}

bool removeAnonymous(std::vector<Page>& stack, std::uint64_t id) {
  for (auto it = stack.begin(); it != stack.end(); ++it) {
    // A stack keeps at least one page: an anonymous page is never pushed on
    // an empty one, so this only guards against a misuse.
    if (it->id == id && it->kind == Page::Kind::anonymous && stack.size() > 1) {
      // Erasing invalidates the iterator, so the search has to end here.
      stack.erase(it);
      return true;
    }
    if (it->kind == Page::Kind::shell && removeAnonymous(it->stack, id)) return true;
  }
  return false;
}

bool holds(const std::vector<Page>& stack, std::uint64_t id) {
  for (const Page& page : stack) {
    if (page.id == id) return true;
    if (page.kind == Page::Kind::shell && holds(page.stack, id)) return true;
  }
  return false;
}

}  // namespace

Router::Router(std::vector<Route> routes, std::string_view initialLocation) : routes_(std::move(routes)) {
  // Needs `routes_` in place already, since the pages keep pointers to its entries. The first
  // location is set directly, without a signal.
  pages_ = pagesFor(initialLocation);
  location_ = topmostLocated(pages_)->match.location;
}

std::optional<std::vector<RouteMatch>> Router::match(const Location& location) const {
  std::vector<RouteMatch> chain;
  std::map<std::string, std::string> parameters;
  // A location made by `unparsed` has no segments and could otherwise pass for "/".
  if (!location.valid() || !matchIn(routes_, location, 0, chain, parameters)) return std::nullopt;
  // Every page of the match sees every parameter of the location's path.
  for (auto& entry : chain) entry.pathParameters = parameters;
  return chain;
}

const Page& Router::top() const {
  const Page* page = &pages_.back();
  while (page->kind == Page::Kind::shell && !page->stack.empty()) page = &page->stack.back();
  return *page;
}

Page Router::pageFor(const RouteMatch& match, bool pushed) {
  Page page;
  // Each new page takes a fresh id; `reuseIds` may overwrite it afterwards, so ids can have gaps.
  page.id = nextId_++;
  page.kind = match.route->shell ? Page::Kind::shell : Page::Kind::route;
  page.name = match.route->name;
  page.match = match;
  page.pushed = pushed;
  return page;
}

// The result has at least one page, and a shell in it has at least one inside, because a shell
// matches only through a child. Callers rely on this when they use `back()`.
std::vector<Page> Router::pagesFor(std::string_view text) {
  auto notFound = [this](Location location) {
    Page page;
    page.id = nextId_++;
    page.kind = Page::Kind::notFound;
    page.match.location = std::move(location);
    return std::vector<Page>{std::move(page)};
  };
  auto location = Location::parse(text);
  if (!location) return notFound(Location::unparsed(std::string(text)));
  auto chain = match(*location);
  if (!chain) return notFound(*location);

  // The pages below the top stand for the matched part of the path, so that
  // going back from ".../tickets?studentId=x" shows the dashboard as such.
  for (std::size_t i = 0; i + 1 < chain->size(); ++i) {
    (*chain)[i].location = *Location::parse((*chain)[i].matchedLocation);
  }
  std::vector<Page> root;
  std::vector<Page>* stack = &root;
  for (const RouteMatch& entry : *chain) {
    stack->push_back(pageFor(entry, false));
    // Later pages go into the shell's own stack. The outer stack gets no more pages after this, so
    // the pointer into its last element stays valid.
    if (entry.route->shell) stack = &stack->back().stack;
  }
  return root;
}

// Compares the stacks from the bottom up and stops at the first difference, so a page above a
// changed one gets a new id even if its own route is the same.
void Router::reuseIds(const std::vector<Page>& oldPages, std::vector<Page>& newPages) const {
  for (std::size_t i = 0; i < oldPages.size() && i < newPages.size(); ++i) {
    const Page& oldPage = oldPages[i];
    Page& newPage = newPages[i];
    // The query plays no part here: going from "/a?x=1" to "/a?x=2" keeps the page's id and
    // changes only its location.
    const bool same = !oldPage.pushed && oldPage.kind == newPage.kind &&
                      (oldPage.kind == Page::Kind::route || oldPage.kind == Page::Kind::shell) &&
                      oldPage.match.route == newPage.match.route &&
                      oldPage.match.matchedLocation == newPage.match.matchedLocation;
    if (!same) return;
    newPage.id = oldPage.id;
    if (newPage.kind == Page::Kind::shell) reuseIds(oldPage.stack, newPage.stack);
  }
}

void Router::go(std::string_view location) {
  auto fresh = pagesFor(location);
  // Has to run while `pages_` still holds the old pages.
  reuseIds(pages_, fresh);
  pages_ = std::move(fresh);
  changed();
}

void Router::push(std::string_view text) {
  auto fresh = pagesFor(text);
  // The location's own page is its deepest one; the pages above it in the
  // table are already on the stack or are not wanted there.
  Page* leafOwner = nullptr;
  Page* leaf = &fresh.back();
  while (leaf->kind == Page::Kind::shell) {
    leafOwner = leaf;
    leaf = &leaf->stack.back();
  }
  Page page = std::move(*leaf);
  page.pushed = true;
  // Without a shell the page goes on the root stack. If the same shell route is already on top,
  // the page joins its stack; otherwise it brings a shell of its own.
  if (leafOwner == nullptr) {
    pages_.push_back(std::move(page));
  } else if (pages_.back().kind == Page::Kind::shell && pages_.back().match.route == leafOwner->match.route) {
    pages_.back().stack.push_back(std::move(page));
  } else {
    Page shell = std::move(*leafOwner);
    shell.pushed = true;
    // Drops the lower pages that came with the match, and the leaf that was moved out above.
    shell.stack.clear();
    shell.stack.push_back(std::move(page));
    pages_.push_back(std::move(shell));
  }
  changed();
}

void Router::replace(std::string_view text) {
  const std::string before = location_.uri();
  Page* target = topmostLocated(pages_);
  auto fresh = pagesFor(text);
  Page* leaf = &fresh.back();
  while (leaf->kind == Page::Kind::shell) leaf = &leaf->stack.back();
  // With the same route only the match changes, so the page keeps its id. Otherwise the new page
  // moves in with its own id, and the view builds a new widget for it.
  if (target->kind == Page::Kind::route && leaf->kind == Page::Kind::route &&
      target->match.route == leaf->match.route) {
    target->match = leaf->match;
  } else {
    // The page stands in the old one's place, so it keeps that page's answer to whether `go` may
    // reuse it.
    const bool pushed = target->pushed;
    *target = std::move(*leaf);
    target->pushed = pushed;
  }
  if (topmostLocated(pages_)->match.location.uri() != before) dropAnonymous(pages_);
  changed();
}

std::uint64_t Router::pushAnonymous(std::string name, bool onRoot) {
  Page page;
  page.id = nextId_++;
  page.kind = Page::Kind::anonymous;
  page.name = std::move(name);
  // Only a copy for the page itself; `topmostLocated` skips anonymous pages, so the current
  // location does not follow from it.
  page.match.location = location_;
  page.pushed = true;
  const std::uint64_t id = page.id;
  std::vector<Page>* stack = &pages_;
  while (!onRoot && stack->back().kind == Page::Kind::shell) stack = &stack->back().stack;
  stack->push_back(std::move(page));
  // Listeners run here, before the caller has received the id.
  changed();
  return id;
}

void Router::remove(std::uint64_t id) {
  // An unknown id, or that of a page with another kind, sends no signal.
  if (removeAnonymous(pages_, id)) changed();
}

bool Router::contains(std::uint64_t id) const { return holds(pages_, id); }

bool Router::canPop() const {
  if (pages_.size() > 1) return true;
  return pages_.back().kind == Page::Kind::shell && pages_.back().stack.size() > 1;
}

bool Router::pop() {
  if (!canPop()) return false;
  // The innermost stack loses its top, unless that would leave a shell empty.
  std::vector<Page>* stack = &pages_;
  while (stack->back().kind == Page::Kind::shell && stack->back().stack.size() > 1) stack = &stack->back().stack;
  // With a root of A and a shell holding only B, the whole shell goes and A is on top. If the
  // shell holds B and C, only C goes.
  stack->pop_back();
  changed();
  return true;
}

void Router::changed() {
  Location next = topmostLocated(pages_)->match.location;
  // Compared before `location_` is overwritten. Pushing an anonymous page leaves this false, so
  // only the pages signal is sent.
  const bool moved = !(next == location_);
  location_ = std::move(next);
  // `location_` is already the new one, so a slot that reads the router sees pages and location in
  // step. The pages signal comes before the location signal.
  pagesChanged_.emit();
  if (moved) locationChanged_.emit(location_);
}

}  // namespace klemvora
