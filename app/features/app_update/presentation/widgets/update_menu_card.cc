/*
 * Shows a found update in the sidebar and passes the user's answer back to the provider. The
 * constructor builds the widgets once and subscribes last; from then on each state goes through
 * show, which keeps a copy of the update, refills the labels and decides what is visible. The
 * button handlers change nothing on the card themselves: they call the notifier, and the card
 * follows when the state does.
 */
#include "features/app_update/presentation/widgets/update_menu_card.h"

#include <string>

#include "core/presentation/widgets/app_icon_button.h"
#include "features/app_update/presentation/providers/app_update_provider.h"
#include "features/app_update/presentation/widgets/update_notice_styles.h"
#include "platform/str_cat.h"

namespace klemvora {

Glib::ustring updateAvailableText(const UpdateInfo& update) {
  return strCat("Доступна новая версия ", update.version, " (", std::to_string(update.buildNumber), ")");
}

namespace {

constexpr int kChangelogLines = 3;

// The first lines of the text, joined by U+2028 LINE SEPARATOR and ending in
// "…" when lines were left out. Pango limits the lines of each paragraph, not
// of the whole text; as one paragraph, a long line that wraps is cut too.
std::string firstLines(const std::string& text, int count) {
  std::string joined;
  joined.reserve(text.size());
  // Number of the line being copied, from 1. With count 3, "a\nb\nc\nd" turns its first two breaks
  // into separators; the third raises this to 4 and returns a, b and c with "…". A break that ends
  // the third line does so even when no text follows.
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops the \r of a \r\n pair, so the pair acts as one break; a lone \r is copied like text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] != '\n') {
      joined += text[i];
    } else if (++lines > count) {
      return joined + "…";
    } else {
      joined += "\u2028";
    }
  }
  return joined;
}

}  // namespace

Gtk::Widget& iconLabelContent(const char* iconName, const Glib::ustring& label, int iconSize) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  // An explicit pixel size takes precedence over the icon size class given above.
  icon->set_pixel_size(iconSize);
  box->pack_start(*icon, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(label), false, false);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->show_all();
  return *box;
}

UpdateMenuCard::UpdateMenuCard(ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), container_(container) {
  installUpdateNoticeStyles();
  get_style_context()->add_class("kv-update-box");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(8);

  title_.set_xalign(0.0f);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class("kv-update-title");
  pack_start(title_, false, false);

  changelog_.set_xalign(0.0f);
  changelog_.set_line_wrap(true);
  // GTK applies this limit only to a label that both wraps and ellipsizes, so the three settings
  // belong together.
  changelog_.set_lines(kChangelogLines);
  changelog_.set_ellipsize(Pango::ELLIPSIZE_END);
  changelog_.get_style_context()->add_class("kv-update-body");
  pack_start(changelog_, false, false);

  download_.add(iconLabelContent("folder-download-symbolic", "Скачать"));
  setAccessibleName(download_, "Скачать");
  download_.get_style_context()->add_class("kv-filled-button");
  download_.signal_clicked().connect([this] {
    if (update_) container_.notifier(appUpdateProvider).downloadUpdate(update_->url);
  });
  pack_start(download_, false, false);

  for (Gtk::Button* button : {&remind_, &skip_}) {
    button->get_style_context()->add_class("kv-text-button");
    button->get_style_context()->add_class("kv-update-compact");
  }
  remind_.signal_clicked().connect([this] { container_.notifier(appUpdateProvider).remindLater(); });
  skip_.signal_clicked().connect([this] {
    if (update_) container_.notifier(appUpdateProvider).skipVersion(*update_);
  });
  actions_.pack_start(remind_, false, false);
  actions_.pack_end(skip_, false, false);
  pack_start(actions_, false, false);

  // Must come before the flag below: show_all does nothing on a widget that has it, and the
  // children would stay hidden.
  show_all();
  // The sidebar's show_all must not bring it back while nothing is known.
  set_no_show_all(true);
  subscription_ = container_.listen(
      appUpdateProvider,
      [this](const AsyncValue<AppUpdate::Offer>& value) {
        const AppUpdate::Offer* offer = value.valueOrNull();
        show(offer != nullptr ? *offer : std::nullopt);
      },
      {.fireImmediately = true});
}

UpdateMenuCard::~UpdateMenuCard() { subscription_.cancel(); }

void UpdateMenuCard::show(const std::optional<UpdateInfo>& update) {
  update_ = update;
  set_visible(update.has_value());
  // The old texts stay in the hidden labels until the next update replaces them.
  if (!update) return;
  title_.set_text(updateAvailableText(*update));
  changelog_.set_text(firstLines(update->changelog, kChangelogLines));
  changelog_.set_visible(!update->changelog.empty());
  // Remind and skip share this box, so a mandatory update hides both at once and leaves only the
  // download.
  actions_.set_visible(!update->mandatory);
}

}  // namespace klemvora
