#include "core/presentation/input_formatter_binding.h"

#include <algorithm>

#include "core/utils/text.h"

namespace klemvora {
namespace {

struct Binding {
  const TextInputFormatter* formatter = nullptr;
  bool applying = false;
};

// Rewrites the entry's text to the formatter's result and returns the caret
// it asks for. Only the part that differs is replaced, so the entry reports
// one small edit, not an empty text followed by a full one.
int applyFormatter(Gtk::Entry& entry, Binding& binding, int caret) {
  const std::string before = entry.get_text().raw();
  const TextEditingValue edited{before, static_cast<std::size_t>(std::max(0, caret))};
  const TextEditingValue formatted = binding.formatter->formatEditUpdate(edited);
  if (formatted.text != before) {
    const std::u32string oldText = text::toUtf32(before);
    const std::u32string newText = text::toUtf32(formatted.text);
    std::size_t prefix = 0;
    while (prefix < oldText.size() && prefix < newText.size() && oldText[prefix] == newText[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldText.size() - prefix && suffix < newText.size() - prefix &&
           oldText[oldText.size() - 1 - suffix] == newText[newText.size() - 1 - suffix]) {
      ++suffix;
    }
    binding.applying = true;
    if (oldText.size() - suffix > prefix) {
      entry.delete_text(static_cast<int>(prefix), static_cast<int>(oldText.size() - suffix));
    }
    if (newText.size() - suffix > prefix) {
      const std::string inserted =
          text::toUtf8(std::u32string_view(newText).substr(prefix, newText.size() - suffix - prefix));
      int position = static_cast<int>(prefix);
      entry.insert_text(inserted, static_cast<int>(inserted.size()), position);
    }
    binding.applying = false;
  }
  const auto length = static_cast<std::size_t>(entry.get_text_length());
  return static_cast<int>(std::min(formatted.caret, length));
}

}  // namespace

void attachInputFormatter(Gtk::Entry& entry, const TextInputFormatter& formatter) {
  auto* binding = new Binding{&formatter};
  g_object_set_data_full(G_OBJECT(entry.gobj()), "kv-input-formatter", binding,
                         [](gpointer data) { delete static_cast<Binding*>(data); });
  // After GTK's own handler, so the text already holds the edit. The insert
  // signal carries the caret out to GTK, which moves the cursor there.
  entry.signal_insert_text().connect(
      [&entry, binding](const Glib::ustring&, int* position) {
        if (binding->applying || position == nullptr) return;
        *position = applyFormatter(entry, *binding, *position);
      },
      true);
  entry.signal_delete_text().connect(
      [&entry, binding](int, int) {
        if (binding->applying) return;
        entry.set_position(applyFormatter(entry, *binding, entry.get_position()));
      },
      true);
}

void makeNumberField(Gtk::Entry& entry) {
  entry.set_max_length(kNumberFieldMaxLength);
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  attachInputFormatter(entry, AppInputFormatters::digitsWithoutLeadingZeros());
}

void attachInputFilter(Gtk::Entry& entry, bool (*accepts)(std::string_view text)) {
  // Before GTK's own handlers: a refused edit never reaches the text.
  entry.signal_insert_text().connect(
      [&entry, accepts](const Glib::ustring& inserted, int* position) {
        if (position == nullptr) return;
        Glib::ustring next = entry.get_text();
        next.insert(std::min<Glib::ustring::size_type>(static_cast<Glib::ustring::size_type>(*position), next.size()),
                    inserted);
        if (!accepts(next.raw())) g_signal_stop_emission_by_name(entry.gobj(), "insert-text");
      },
      false);
  entry.signal_delete_text().connect(
      [&entry, accepts](int start, int end) {
        Glib::ustring next = entry.get_text();
        if (end < 0 || end > static_cast<int>(next.size())) end = static_cast<int>(next.size());
        if (start < 0 || start >= end) return;
        next.erase(static_cast<Glib::ustring::size_type>(start), static_cast<Glib::ustring::size_type>(end - start));
        if (!accepts(next.raw())) g_signal_stop_emission_by_name(entry.gobj(), "delete-text");
      },
      false);
}

}  // namespace klemvora
