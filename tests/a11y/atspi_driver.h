#pragma once

// The running application as a screen reader meets it: found on the
// accessibility bus by its process, read as a tree of accessible objects
// (role, name, states), driven by keys synthesised through the bus's device
// controller and by the actions its controls offer. Nothing here reaches
// into the application's process.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace klemvora::testing {

// One object of the tree, as read at one moment.
struct Node {
  AtspiAccessible* object = nullptr;  // owned by the snapshot
  std::string role;
  std::string name;
  std::string description;
  bool focusable = false;
  bool focused = false;
  bool enabled = false;
  bool selected = false;
  bool checked = false;  // a toggle or check box that is on
  int depth = 0;
};

// The showing part of an application's tree, depth first (the order a
// screen reader's review follows).
class Snapshot {
 public:
  Snapshot() = default;
  // `hidden`: objects that do not show too (a field scrolled out of view).
  // `descriptions`: each object's description read as well, one more round
  // trip on the bus per object; the waits and lookups go without.
  explicit Snapshot(AtspiAccessible* app, bool hidden = false, bool descriptions = true)
      : hidden_(hidden), descriptions_(descriptions) {
    collect(app, 0);
  }
  // The objects of `objects` (references taken over), read without their
  // children: a query's answer rather than a walk.
  explicit Snapshot(GArray* objects) : descriptions_(false) {
    for (guint i = 0; objects != nullptr && i < objects->len; ++i) {
      AtspiAccessible* object = g_array_index(objects, AtspiAccessible*, i);
      nodes_.push_back(read(object, 0, nullptr));
      g_object_unref(object);
    }
    if (objects != nullptr) g_array_free(objects, TRUE);
  }
  ~Snapshot() {
    for (Node& node : nodes_) g_object_unref(node.object);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  Snapshot(Snapshot&& other) noexcept
      : nodes_(std::move(other.nodes_)), hidden_(other.hidden_), descriptions_(other.descriptions_) {
    other.nodes_.clear();
  }
  Snapshot& operator=(Snapshot&& other) noexcept {
    if (this == &other) return *this;
    for (Node& node : nodes_) g_object_unref(node.object);
    nodes_ = std::move(other.nodes_);
    hidden_ = other.hidden_;
    descriptions_ = other.descriptions_;
    other.nodes_.clear();
    return *this;
  }

  [[nodiscard]] const std::vector<Node>& nodes() const { return nodes_; }

  // The focused object, or null.
  [[nodiscard]] const Node* focused() const {
    for (const Node& node : nodes_) {
      if (node.focused) return &node;
    }
    return nullptr;
  }

  // The first showing object with this name (and role, when given).
  [[nodiscard]] const Node* find(const std::string& name, const std::string& role = {}) const {
    for (const Node& node : nodes_) {
      if (node.name == name && (role.empty() || node.role == role)) return &node;
    }
    return nullptr;
  }

  // Whether `node` lies inside the subtree of `ancestor` (itself included).
  [[nodiscard]] bool inside(const Node& node, const Node& ancestor) const {
    const auto* first = &nodes_.front();
    const std::size_t start = static_cast<std::size_t>(&ancestor - first);
    const std::size_t index = static_cast<std::size_t>(&node - first);
    if (index < start) return false;
    for (std::size_t i = start + 1; i <= index; ++i) {
      if (nodes_[i].depth <= ancestor.depth) return false;
    }
    return true;
  }

  // The first showing control (a focusable object) with this name and
  // role: a field's caption often carries the field's name too.
  [[nodiscard]] const Node* findControl(const std::string& name, const std::string& role = {}) const {
    for (const Node& node : nodes_) {
      if (node.focusable && node.name == name && (role.empty() || node.role == role)) return &node;
    }
    return nullptr;
  }

  // The tree as text, for failure messages.
  [[nodiscard]] std::string describe() const {
    std::string text;
    for (const Node& node : nodes_) {
      text += std::string(static_cast<std::size_t>(node.depth) * 2, ' ') + "[" + node.role + "] \"" + node.name +
              "\"" + (node.focusable ? " focusable" : "") + (node.focused ? " FOCUSED" : "") +
              (node.enabled ? "" : " disabled") + "\n";
    }
    return text;
  }

 private:
  void collect(AtspiAccessible* object, int depth) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    // The application object itself is never "showing"; its windows are.
    if (depth > 0 && !showing && !hidden_) {
      g_object_unref(states);
      return;
    }
    nodes_.push_back(read(object, depth, states));
    g_object_unref(states);
    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < count; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
      if (child == nullptr) continue;
      collect(child, depth + 1);
      g_object_unref(child);
    }
  }

  // One object's role, name, states (read here when not given) and, when
  // asked, description.
  [[nodiscard]] Node read(AtspiAccessible* object, int depth, AtspiStateSet* given) const {
    AtspiStateSet* states = given != nullptr ? given : atspi_accessible_get_state_set(object);
    Node node;
    node.object = object;
    g_object_ref(object);
    node.depth = depth;
    gchar* role = atspi_accessible_get_role_name(object, nullptr);
    node.role = role != nullptr ? role : "";
    g_free(role);
    gchar* name = atspi_accessible_get_name(object, nullptr);
    node.name = name != nullptr ? name : "";
    g_free(name);
    if (descriptions_) {
      gchar* description = atspi_accessible_get_description(object, nullptr);
      node.description = description != nullptr ? description : "";
      g_free(description);
    }
    node.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
    node.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    node.enabled = atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
    node.selected = atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
    node.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED) ||
                   atspi_state_set_contains(states, ATSPI_STATE_PRESSED);
    if (given == nullptr) g_object_unref(states);
    return node;
  }

  std::vector<Node> nodes_;
  bool hidden_ = false;
  bool descriptions_ = true;
};

// The driver of one running application.
class AtspiDriver {
 public:
  AtspiDriver() {
    atspi_init();
    display_ = XOpenDisplay(nullptr);
    // A busy machine may hold a synthesised key down long enough for the X
    // server to repeat it: Return on a menu button would then also choose
    // the menu's first entry. This X server is the test's own.
    if (display_ != nullptr) {
      XAutoRepeatOff(display_);
      XSync(display_, False);
    }
  }
  ~AtspiDriver() {
    if (app_ != nullptr) g_object_unref(app_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  AtspiDriver(const AtspiDriver&) = delete;
  AtspiDriver& operator=(const AtspiDriver&) = delete;

  // Waits for the application of process `pid` to show its window on the bus.
  bool attach(unsigned long pid, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    return waitUntil(
        [&] {
          AtspiAccessible* desktop = atspi_get_desktop(0);
          const int count = atspi_accessible_get_child_count(desktop, nullptr);
          for (int i = 0; i < count && app_ == nullptr; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (app == nullptr) continue;
            if (atspi_accessible_get_process_id(app, nullptr) == pid &&
                atspi_accessible_get_child_count(app, nullptr) > 0) {
              app_ = app;
            } else {
              g_object_unref(app);
            }
          }
          g_object_unref(desktop);
          return app_ != nullptr;
        },
        timeout);
  }

  [[nodiscard]] AtspiAccessible* app() const { return app_; }
  [[nodiscard]] Display* display() const { return display_; }
  [[nodiscard]] Snapshot snapshot() const {
    pump();
    return Snapshot(app_);
  }
  // As snapshot(), without the descriptions: for the waits and lookups,
  // which go by names, roles and states and poll many times.
  [[nodiscard]] Snapshot lookup(bool hidden = false) const {
    pump();
    return Snapshot(app_, hidden, false);
  }

  // The application's objects in every state of `states` and, when `role`
  // is given, of that role, in the tree's order, at most `count` (0: all).
  // One question on the bus, the application walking its own tree: a walk
  // from here asks once per object and property, which on a loaded machine
  // is a few milliseconds each. None when the application cannot answer.
  [[nodiscard]] std::optional<Snapshot> query(std::initializer_list<AtspiStateType> states,
                                              const std::string& role = {}, int count = 0) const {
    pump();
    AtspiCollection* collection = atspi_accessible_get_collection_iface(app_);
    if (collection == nullptr) return std::nullopt;
    GArray* roles = g_array_new(FALSE, FALSE, sizeof(AtspiRole));
    for (int r = 0; !role.empty() && r < ATSPI_ROLE_LAST_DEFINED; ++r) {
      gchar* name = atspi_role_get_name(static_cast<AtspiRole>(r));
      if (name != nullptr && role == name) {
        const auto value = static_cast<AtspiRole>(r);
        g_array_append_val(roles, value);
      }
      g_free(name);
    }
    if (!role.empty() && roles->len == 0) {
      g_array_free(roles, TRUE);
      g_object_unref(collection);
      return Snapshot(static_cast<GArray*>(nullptr));
    }
    AtspiStateSet* set = atspi_state_set_new(nullptr);
    for (const AtspiStateType state : states) atspi_state_set_add(set, state);
    AtspiMatchRule* rule = atspi_match_rule_new(set, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                roles, ATSPI_Collection_MATCH_ANY, nullptr,
                                                ATSPI_Collection_MATCH_ALL, FALSE);
    GError* error = nullptr;
    GArray* found =
        atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, count, TRUE, &error);
    g_object_unref(rule);
    g_object_unref(set);
    g_array_free(roles, TRUE);
    g_object_unref(collection);
    if (error != nullptr) {
      g_error_free(error);
      if (found != nullptr) return Snapshot(found);
      return std::nullopt;
    }
    return Snapshot(found);
  }

  // Whether a showing object has this name and role.
  [[nodiscard]] bool shows(const std::string& name, const std::string& role) const {
    if (const auto found = query({ATSPI_STATE_SHOWING}, role)) return found->find(name, role) != nullptr;
    return lookup().find(name, role) != nullptr;
  }

  // The showing controls (focusable objects) of `role` (any role when
  // empty), or with `hidden` those not showing too.
  [[nodiscard]] Snapshot controls(const std::string& role, bool hidden) const {
    std::optional<Snapshot> found = hidden ? query({ATSPI_STATE_FOCUSABLE}, role)
                                           : query({ATSPI_STATE_FOCUSABLE, ATSPI_STATE_SHOWING}, role);
    return found ? std::move(*found) : lookup(hidden);
  }

  // The focused object, showing or (with `hidden`) not, as a one-node
  // snapshot; empty when nothing has the focus.
  [[nodiscard]] Snapshot focusedObject(bool hidden) const {
    std::optional<Snapshot> found =
        hidden ? query({ATSPI_STATE_FOCUSED}, {}, 1) : query({ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING}, {}, 1);
    if (found) return std::move(*found);
    return lookup(hidden);
  }

  // Runs the bus's messages until `done` holds.
  static bool waitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  // Waits until the tree shows an object satisfying `match`.
  bool waitFor(const std::function<bool(const Node&)>& match,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return waitUntil(
        [&] {
          Snapshot tree = lookup();
          for (const Node& node : tree.nodes()) {
            if (match(node)) return true;
          }
          return false;
        },
        timeout);
  }
  bool waitForName(const std::string& name, const std::string& role = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    if (!role.empty()) return waitUntil([&] { return shows(name, role); }, timeout);
    return waitFor([&](const Node& node) { return node.name == name && (role.empty() || node.role == role); },
                   timeout);
  }
  bool waitForFocus(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return waitUntil([&] { return focusedName() == name; }, timeout);
  }

  // The showing objects of `role`, or the whole showing tree when no role
  // is given.
  [[nodiscard]] Snapshot showing(const std::string& role) const {
    if (role.empty()) return lookup();
    std::optional<Snapshot> found = query({ATSPI_STATE_SHOWING}, role);
    return found ? std::move(*found) : lookup();
  }

  // Does the first action (a button's "click") of the showing object named
  // `name`, once it shows: on a loaded machine the page may still be coming
  // back from a dialog or a navigation.
  bool activate(const std::string& name, const std::string& role = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    bool done = false;
    waitUntil(
        [&] {
          Snapshot tree = showing(role);
          const Node* node = tree.find(name, role);
          if (node == nullptr) return false;
          done = activate(*node);
          return true;
        },
        timeout);
    return done;
  }
  // Chooses the `index`th entry of the showing choice named `name` (a combo
  // box) through its selection on the bus; true once chosen.
  bool choose(const std::string& name, int index, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    bool done = false;
    waitUntil(
        [&] {
          Snapshot tree = showing("combo box");
          const Node* node = tree.find(name, "combo box");
          if (node == nullptr) return false;
          AtspiSelection* selection = atspi_accessible_get_selection_iface(node->object);
          if (selection == nullptr) return false;
          done = atspi_selection_select_child(selection, index, nullptr);
          g_object_unref(selection);
          return true;
        },
        timeout);
    return done;
  }

  // As activate(), for the first object named `name` inside the last showing
  // object named `ancestor` that holds one (a sheet's results over a list
  // with the same names).
  bool activateInside(const std::string& ancestor, const std::string& name, const std::string& role = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    bool done = false;
    waitUntil(
        [&] {
          Snapshot tree = lookup();
          // The last of the objects so named that holds a match (a dialog's
          // title label carries the dialog's name too).
          const auto& nodes = tree.nodes();
          for (auto outer = nodes.rbegin(); outer != nodes.rend(); ++outer) {
            if (outer->name != ancestor) continue;
            for (const Node& node : nodes) {
              if (node.name == name && (role.empty() || node.role == role) && &node != &*outer &&
                  tree.inside(node, *outer)) {
                done = activate(node);
                return true;
              }
            }
          }
          return false;
        },
        timeout);
    return done;
  }
  static bool activate(const Node& node) {
    AtspiAction* action = atspi_accessible_get_action_iface(node.object);
    if (action == nullptr) return false;
    const bool done = atspi_action_get_n_actions(action, nullptr) > 0 && atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
  }

  // Presses and releases the key `keysym`, with Alt held when asked.
  void key(KeySym keysym, bool alt = false) const {
    const KeyCode altCode = XKeysymToKeycode(display_, XK_Alt_L);
    if (alt) atspi_generate_keyboard_event(altCode, nullptr, ATSPI_KEY_PRESS, nullptr);
    atspi_generate_keyboard_event(XKeysymToKeycode(display_, keysym), nullptr, ATSPI_KEY_PRESSRELEASE, nullptr);
    if (alt) atspi_generate_keyboard_event(altCode, nullptr, ATSPI_KEY_RELEASE, nullptr);
    // The keys reach the application through the X server; give it a moment
    // before the next question about its state.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    pump();
  }

  // The text the showing control named `name` holds (an entry's content), or
  // none when there is no such control or it holds no text.
  [[nodiscard]] std::optional<std::string> textOf(const std::string& name, const std::string& role = {}) const {
    Snapshot tree = controls(role, false);
    const Node* node = tree.findControl(name, role);
    if (node == nullptr) {
      // Reading every hidden object is slow: only for a field not shown.
      tree = controls(role, true);
      node = tree.findControl(name, role);
    }
    if (node == nullptr) return std::nullopt;
    AtspiText* text = atspi_accessible_get_text_iface(node->object);
    if (text == nullptr) return std::nullopt;
    gchar* content = atspi_text_get_text(text, 0, -1, nullptr);
    g_object_unref(text);
    if (content == nullptr) return std::nullopt;
    std::string value = content;
    g_free(content);
    return value;
  }

  // Gives the keyboard focus to the showing control named `name`, once it
  // shows; true when it has it. A control scrolled out of its sheet does not
  // show: Tab, as a keyboard user does, brings it in.
  bool focus(const std::string& name, const std::string& role = {},
             std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    bool hidden = false;
    waitUntil(
        [&] {
          if (controls(role, false).findControl(name, role) != nullptr) return true;
          pump();
          hidden = controls(role, true).findControl(name, role) != nullptr;
          return hidden;
        },
        std::chrono::seconds(2));
    if (hidden) {
      std::string now = focusedNameAnywhere();
      for (int i = 0; i < 30 && now != name; ++i) {
        const std::string before = now;
        key(XK_Tab);
        waitUntil([&] { return (now = focusedNameAnywhere()) != before; }, std::chrono::milliseconds(300));
      }
    }
    return waitUntil(
        [&] {
          if (focusedNameAnywhere() == name) return true;
          Snapshot tree = controls(role, false);
          const Node* node = tree.findControl(name, role);
          if (node == nullptr) return false;
          if (node->focused) return true;
          AtspiComponent* component = atspi_accessible_get_component_iface(node->object);
          if (component == nullptr) return false;
          atspi_component_grab_focus(component, nullptr);
          g_object_unref(component);
          return false;
        },
        timeout);
  }

  // Presses `keysym` `times` times in a row, with `modifier` held when one
  // is given, and waits once: the X server keeps keys in order, so only the
  // last needs time to arrive.
  void repeat(KeySym keysym, int times, KeySym modifier = 0) const {
    if (times <= 0) return;
    const KeyCode modifierCode = modifier != 0 ? XKeysymToKeycode(display_, modifier) : 0;
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (modifierCode != 0) atspi_generate_keyboard_event(modifierCode, nullptr, ATSPI_KEY_PRESS, nullptr);
    for (int i = 0; i < times; ++i) atspi_generate_keyboard_event(code, nullptr, ATSPI_KEY_PRESSRELEASE, nullptr);
    if (modifierCode != 0) atspi_generate_keyboard_event(modifierCode, nullptr, ATSPI_KEY_RELEASE, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    pump();
  }

  // Presses `keysym` with `modifier` (XK_Control_L, XK_Shift_L) held.
  void chord(KeySym modifier, KeySym keysym) const {
    const KeyCode modifierCode = XKeysymToKeycode(display_, modifier);
    atspi_generate_keyboard_event(modifierCode, nullptr, ATSPI_KEY_PRESS, nullptr);
    atspi_generate_keyboard_event(XKeysymToKeycode(display_, keysym), nullptr, ATSPI_KEY_PRESSRELEASE, nullptr);
    atspi_generate_keyboard_event(modifierCode, nullptr, ATSPI_KEY_RELEASE, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    pump();
  }

  // Puts `text` into the focused field through the bus (setting up, not
  // typing).
  bool setFocusedText(const std::string& text) const {
    Snapshot tree = focusedObject(false);
    const Node* focused = tree.focused();
    if (focused == nullptr) {
      tree = focusedObject(true);
      focused = tree.focused();
    }
    if (focused == nullptr) return false;
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(focused->object);
    if (editable == nullptr) return false;
    const bool done = atspi_editable_text_set_text_contents(editable, text.c_str(), nullptr);
    g_object_unref(editable);
    return done;
  }

  // Types `text` as a keyboard would, key by key. A letter the keyboard's
  // map lacks (the test's X server has a Latin map) is first put on a free
  // key of its own, as a Russian layout would have it.
  void type(const std::string& text) const {
    std::vector<KeyCode> keys;
    for (const char* c = text.c_str(); *c != '\0'; c = g_utf8_next_char(c)) {
      keys.push_back(keyFor(g_utf8_get_char(c)));
    }
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const KeyCode key : keys) {
      atspi_generate_keyboard_event(key, nullptr, ATSPI_KEY_PRESSRELEASE, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pump();
  }

  // Presses Tab (Shift+Tab is not needed by the walks) and returns the
  // name of the object that has the focus afterwards.
  std::string tab() const {
    key(XK_Tab);
    return focusedName();
  }

  // The focused object's name, showing or not: a field that Tab reached
  // below a sheet's shown part tells the bus it does not show.
  [[nodiscard]] std::string focusedNameAnywhere() const {
    Snapshot tree = focusedObject(false);
    const Node* focused = tree.focused();
    if (focused == nullptr) {
      tree = focusedObject(true);
      focused = tree.focused();
    }
    return focused != nullptr ? focused->name : std::string();
  }

  [[nodiscard]] std::string focusedName() const {
    Snapshot tree = focusedObject(false);
    const Node* focused = tree.focused();
    return focused != nullptr ? focused->name : std::string();
  }

 private:
  static void pump() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // The key that types `character` without Shift.
  KeyCode keyFor(gunichar character) const {
    const KeySym keysym = character < 0x100 ? static_cast<KeySym>(character) : 0x1000000 + character;
    if (const auto found = mapped_.find(keysym); found != mapped_.end()) return found->second;
    KeyCode code = 0;
    if (character < 0x80 && !g_unichar_isupper(character)) code = XKeysymToKeycode(display_, keysym);
    if (code == 0) {
      int first = 0;
      int last = 0;
      XDisplayKeycodes(display_, &first, &last);
      int perKey = 0;
      KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &perKey);
      for (int k = last; k >= first && code == 0; --k) {
        bool free = true;
        for (int i = 0; i < perKey; ++i) free = free && map[(k - first) * perKey + i] == NoSymbol;
        if (free && !taken_.contains(static_cast<KeyCode>(k))) code = static_cast<KeyCode>(k);
      }
      XFree(map);
      // The same symbol with and without Shift, so a capital stays one.
      KeySym symbols[2] = {keysym, keysym};
      XChangeKeyboardMapping(display_, code, 2, symbols, 1);
      taken_.insert(code);
    }
    mapped_[keysym] = code;
    return code;
  }

  AtspiAccessible* app_ = nullptr;
  Display* display_ = nullptr;
  mutable std::map<KeySym, KeyCode> mapped_;
  mutable std::set<KeyCode> taken_;
};

}  // namespace klemvora::testing
