#pragma once

#include <gtkmm.h>

#include <string_view>

#include "core/utils/app_input_formatters.h"

namespace klemvora {

// Runs `formatter` over the whole text of `entry` after every edit (typing,
// pasting, deleting, and text set by the program) and puts the caret where
// the formatter says. The entry holds the binding for its lifetime;
// `formatter` must outlive the entry (the shared filters of
// AppInputFormatters live for the whole run).
void attachInputFormatter(Gtk::Entry& entry, const TextInputFormatter& formatter);

// The most characters a number field holds.
inline constexpr int kNumberFieldMaxLength = 15;

// Makes `entry` a field of whole numbers: digits only, whether typed or
// pasted (other characters never show), no leading zeros ("0005" becomes
// "5"), at most kNumberFieldMaxLength characters.
void makeNumberField(Gtk::Entry& entry);

// Refuses every edit of `entry` (typing, pasting, deleting) after which
// `accepts` would not take the whole text: the field keeps its text as it was.
void attachInputFilter(Gtk::Entry& entry, bool (*accepts)(std::string_view text));

}  // namespace klemvora
