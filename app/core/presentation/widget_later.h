#pragma once

#include <glibmm/main.h>
#include <sigc++/trackable.h>

#include <functional>

namespace klemvora {

// Runs `action` once from an idle callback, unless `owner` is destroyed
// first; the returned connection cancels it sooner.
//
// The one way for a widget (every Gtk::Widget is a sigc::trackable) to act
// once the event it is handling is over: take itself off the screen, rebuild
// a list that holds the button being clicked, navigate away from its page.
// Owners that are not widgets keep a Lifeline and use runSoon instead.
inline sigc::connection later(sigc::trackable& owner, std::function<void()> action) {
  return Glib::signal_idle().connect(sigc::track_obj(
      [action = std::move(action)] {
        // A copy: the action may destroy the owner, and the owner's end
        // destroys this callback with it.
        const auto run = action;
        run();
        return false;
      },
      owner));
}

}  // namespace klemvora
