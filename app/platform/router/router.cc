#include "platform/router/router.h"

#include <utility>

namespace klemvora {

namespace {

std::vector<std::string> pattern_segments(const std::string& path) {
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

std::string matched_location(const Location& location, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += "/" + location.raw_segments()[i];
  return path.empty() ? "/" : path;
}

// Depth first, in table order; a route that matches a prefix of the path but
// none of whose children match the rest gives way to the next route.
bool match_in(const std::vector<Route>& routes, const Location& location, std::size_t position,
              std::vector<RouteMatch>& chain, std::map<std::string, std::string>& parameters) {
  const auto& segments = location.segments();
  for (const Route& route : routes) {
    if (route.shell) {
      chain.push_back(RouteMatch{&route, matched_location(location, position), location, {}});
      if (match_in(route.routes, location, position, chain, parameters)) return true;
      chain.pop_back();
      continue;
    }
    const auto pattern = pattern_segments(route.path);
    if (position + pattern.size() > segments.size()) continue;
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
    chain.push_back(RouteMatch{&route, matched_location(location, next), location, {}});
    if (next == segments.size()) return true;
    if (match_in(route.routes, location, next, chain, parameters)) return true;
    chain.pop_back();
    parameters = saved;
  }
  return false;
}

void visible_pages(std::vector<Page>& stack, std::vector<Page*>& out) {
  for (Page& page : stack) {
    out.push_back(&page);
    if (page.kind == Page::Kind::shell) visible_pages(page.stack, out);
  }
}

// The topmost page that carries a location: a route page or a not-found page.
Page* topmost_located(std::vector<Page>& stack) {
  std::vector<Page*> pages;
  visible_pages(stack, pages);
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    if ((*it)->kind == Page::Kind::route || (*it)->kind == Page::Kind::not_found) return *it;
  }
  return nullptr;
}

}  // namespace

Router::Router(std::vector<Route> routes, std::string_view initial_location) : routes_(std::move(routes)) {
  pages_ = pages_for(initial_location);
  location_ = topmost_located(pages_)->match.location;
}

std::optional<std::vector<RouteMatch>> Router::match(const Location& location) const {
  std::vector<RouteMatch> chain;
  std::map<std::string, std::string> parameters;
  if (!location.valid() || !match_in(routes_, location, 0, chain, parameters)) return std::nullopt;
  // Every page of the match sees every parameter of the location's path.
  for (auto& entry : chain) entry.path_parameters = parameters;
  return chain;
}

const Page& Router::top() const {
  const Page* page = &pages_.back();
  while (page->kind == Page::Kind::shell && !page->stack.empty()) page = &page->stack.back();
  return *page;
}

Page Router::page_for(const RouteMatch& match, bool pushed) {
  Page page;
  page.id = next_id_++;
  page.kind = match.route->shell ? Page::Kind::shell : Page::Kind::route;
  page.name = match.route->name;
  page.match = match;
  page.pushed = pushed;
  return page;
}

std::vector<Page> Router::pages_for(std::string_view text) {
  auto not_found = [this](Location location) {
    Page page;
    page.id = next_id_++;
    page.kind = Page::Kind::not_found;
    page.match.location = std::move(location);
    return std::vector<Page>{std::move(page)};
  };
  auto location = Location::parse(text);
  if (!location) return not_found(Location::unparsed(std::string(text)));
  auto chain = match(*location);
  if (!chain) return not_found(*location);

  // The pages below the top stand for the matched part of the path, so that
  // going back from ".../tickets?studentId=x" shows the dashboard as such.
  for (std::size_t i = 0; i + 1 < chain->size(); ++i) {
    (*chain)[i].location = *Location::parse((*chain)[i].matched_location);
  }
  std::vector<Page> root;
  std::vector<Page>* stack = &root;
  for (const RouteMatch& entry : *chain) {
    stack->push_back(page_for(entry, false));
    if (entry.route->shell) stack = &stack->back().stack;
  }
  return root;
}

void Router::reuse_ids(const std::vector<Page>& old_pages, std::vector<Page>& new_pages) const {
  for (std::size_t i = 0; i < old_pages.size() && i < new_pages.size(); ++i) {
    const Page& old_page = old_pages[i];
    Page& new_page = new_pages[i];
    const bool same = !old_page.pushed && old_page.kind == new_page.kind &&
                      (old_page.kind == Page::Kind::route || old_page.kind == Page::Kind::shell) &&
                      old_page.match.route == new_page.match.route &&
                      old_page.match.matched_location == new_page.match.matched_location;
    if (!same) return;
    new_page.id = old_page.id;
    if (new_page.kind == Page::Kind::shell) reuse_ids(old_page.stack, new_page.stack);
  }
}

void Router::go(std::string_view location) {
  auto fresh = pages_for(location);
  reuse_ids(pages_, fresh);
  pages_ = std::move(fresh);
  changed();
}

void Router::push(std::string_view text) {
  auto fresh = pages_for(text);
  // The location's own page is its deepest one; the pages above it in the
  // table are already on the stack or are not wanted there.
  Page* leaf_owner = nullptr;
  Page* leaf = &fresh.back();
  while (leaf->kind == Page::Kind::shell) {
    leaf_owner = leaf;
    leaf = &leaf->stack.back();
  }
  Page page = std::move(*leaf);
  page.pushed = true;
  if (leaf_owner == nullptr) {
    pages_.push_back(std::move(page));
  } else if (pages_.back().kind == Page::Kind::shell && pages_.back().match.route == leaf_owner->match.route) {
    pages_.back().stack.push_back(std::move(page));
  } else {
    Page shell = std::move(*leaf_owner);
    shell.pushed = true;
    shell.stack.clear();
    shell.stack.push_back(std::move(page));
    pages_.push_back(std::move(shell));
  }
  changed();
}

void Router::replace(std::string_view text) {
  Page* target = topmost_located(pages_);
  auto fresh = pages_for(text);
  Page* leaf = &fresh.back();
  while (leaf->kind == Page::Kind::shell) leaf = &leaf->stack.back();
  if (target->kind == Page::Kind::route && leaf->kind == Page::Kind::route &&
      target->match.route == leaf->match.route) {
    target->match = leaf->match;
  } else {
    const bool pushed = target->pushed;
    *target = std::move(*leaf);
    target->pushed = pushed;
  }
  changed();
}

std::uint64_t Router::push_anonymous(std::string name, bool on_root) {
  Page page;
  page.id = next_id_++;
  page.kind = Page::Kind::anonymous;
  page.name = std::move(name);
  page.match.location = location_;
  page.pushed = true;
  const std::uint64_t id = page.id;
  std::vector<Page>* stack = &pages_;
  while (!on_root && stack->back().kind == Page::Kind::shell) stack = &stack->back().stack;
  stack->push_back(std::move(page));
  changed();
  return id;
}

bool Router::can_pop() const {
  if (pages_.size() > 1) return true;
  return pages_.back().kind == Page::Kind::shell && pages_.back().stack.size() > 1;
}

bool Router::pop() {
  if (!can_pop()) return false;
  // The innermost stack loses its top, unless that would leave a shell empty.
  std::vector<Page>* stack = &pages_;
  while (stack->back().kind == Page::Kind::shell && stack->back().stack.size() > 1) stack = &stack->back().stack;
  stack->pop_back();
  changed();
  return true;
}

void Router::changed() {
  Location next = topmost_located(pages_)->match.location;
  const bool moved = !(next == location_);
  location_ = std::move(next);
  pages_changed_.emit();
  if (moved) location_changed_.emit(location_);
}

}  // namespace klemvora
