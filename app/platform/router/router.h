#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/providers/signal.h"
#include "platform/router/location.h"

namespace klemvora {

// One entry of the route table. `path` is relative to the parent route
// ("/", "settings", "organization/:orgId"); a segment ":name" is a path
// parameter that matches any non-empty segment. A shell route has no path of
// its own: it wraps the pages of its matched children in a frame (the
// sidebar) with a page stack of its own. `name` says which screen to show;
// the view maps names to widgets.
struct Route {
  std::string path;
  std::string name;
  std::vector<Route> routes;
  bool shell = false;

  static Route page(std::string path, std::string name, std::vector<Route> routes = {}) {
    return Route{std::move(path), std::move(name), std::move(routes), false};
  }
  static Route shellRoute(std::string name, std::vector<Route> routes) {
    return Route{"", std::move(name), std::move(routes), true};
  }
};

// What a page of a route is built from.
struct RouteMatch {
  const Route* route = nullptr;
  // The part of the path this route matched, e.g. "/organization/<id>"; a
  // page keeps its identity while this stays the same.
  std::string matchedLocation;
  // The whole location the page was opened (or last replaced) with.
  Location location;
  std::map<std::string, std::string> pathParameters;

  [[nodiscard]] std::optional<std::string> pathParameter(const std::string& name) const {
    const auto found = pathParameters.find(name);
    return found == pathParameters.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  [[nodiscard]] std::optional<std::string> queryParameter(std::string_view name) const {
    return location.queryParameter(name);
  }
};

// One page of a stack. The view keeps one widget per page id: the widget of
// a page that stays (also below the top, hidden) keeps its state.
struct Page {
  enum class Kind { route, shell, anonymous, notFound };

  std::uint64_t id = 0;
  Kind kind = Kind::route;
  // The route's name, or the name given to an anonymous page.
  std::string name;
  // For route and shell pages; a not-found page carries only its location.
  RouteMatch match;
  // Put on the stack by `push`, so `go` drops it.
  bool pushed = false;
  // A shell's own stack, never empty.
  std::vector<Page> stack;
};

// The router's state: the root page stack (a shell page holds a stack of its
// own) and the current location, which is the location of the topmost page
// that has one (an anonymous page does not change it).
class Router {
 public:
  explicit Router(std::vector<Route> routes, std::string_view initialLocation = "/");
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  [[nodiscard]] const Location& location() const { return location_; }
  [[nodiscard]] const std::vector<Page>& pages() const { return pages_; }
  // The page on top, inside a shell when the top is a shell.
  [[nodiscard]] const Page& top() const;

  // Replaces the stacks by the pages of `location`; pages pushed by code and
  // anonymous pages go. Pages that the new location shares with the old one
  // (the same route over the same matched path) stay, with their ids.
  void go(std::string_view location);
  // Puts the page of `location` on top: inside the shell on top when the
  // route belongs to it, otherwise on the root stack.
  void push(std::string_view location);
  // Gives the topmost route page a new location without a new history entry.
  // For the same route the page stays (its id and its widget's state) and is
  // built again from the new location. Anonymous pages go when the location
  // changes: they showed something of the old one.
  void replace(std::string_view location);
  // Puts a page that has no location (a detail view, a form) on top of the
  // innermost stack, or on the root stack when asked. The location stays.
  std::uint64_t pushAnonymous(std::string name, bool onRoot = false);
  // Takes the anonymous page `id` off wherever it stands; nothing happens
  // when it is no longer there.
  void remove(std::uint64_t id);
  // Whether any stack holds the page `id`.
  [[nodiscard]] bool contains(std::uint64_t id) const;
  [[nodiscard]] bool canPop() const;
  // Removes the topmost page; false when only one page is left.
  bool pop();

  // Called after every change of the current location.
  [[nodiscard]] Subscription connectLocationChanged(std::function<void(const Location&)> slot) {
    return locationChanged_.connect(std::move(slot));
  }
  // Called after every change of the page stacks (also of anonymous pages).
  [[nodiscard]] Subscription connectPagesChanged(std::function<void()> slot) {
    return pagesChanged_.connect(std::move(slot));
  }

  // The routes from the top of the table down to the one that matches the
  // whole path, or none ("not found").
  [[nodiscard]] std::optional<std::vector<RouteMatch>> match(const Location& location) const;

 private:
  std::vector<Page> pagesFor(std::string_view text);
  Page pageFor(const RouteMatch& match, bool pushed);
  void reuseIds(const std::vector<Page>& oldPages, std::vector<Page>& newPages) const;
  void changed();

  std::vector<Route> routes_;
  std::vector<Page> pages_;
  Location location_;
  std::uint64_t nextId_ = 1;
  Signal<const Location&> locationChanged_;
  Signal<> pagesChanged_;
};

}  // namespace klemvora
