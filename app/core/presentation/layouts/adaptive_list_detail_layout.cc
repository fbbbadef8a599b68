#include "core/presentation/layouts/adaptive_list_detail_layout.h"

#include <utility>

#include "core/presentation/widgets/app_icon_button.h"
#include "core/theme/app_breakpoints.h"
#include "core/theme/window_width.h"

namespace klemvora {
namespace {

// A pushed detail page: a header with the way back and the title, then the detail.
class DetailPage : public Gtk::Box {
 public:
  DetailPage(Gtk::Widget& detail, const Glib::ustring& title, std::function<void()> onBack)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), back_("go-previous-symbolic", "Назад", 20) {
    header_.get_style_context()->add_class("kv-page-header");
    title_.set_text(title);
    title_.set_xalign(0.0f);
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.get_style_context()->add_class("kv-page-title");
    back_.signal_clicked().connect(std::move(onBack));
    header_.pack_start(back_, false, false);
    header_.pack_start(title_, true, true);
    pack_start(header_, false, false);
    detail.set_vexpand(true);
    pack_start(detail, true, true);
    detail.show_all();
    get_style_context()->add_class("kv-root");
    show_all();
    if (auto accessible = get_accessible()) accessible->set_name(title);
  }

 private:
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  AppIconButton back_;
  Gtk::Label title_;
};

}  // namespace

AdaptiveListDetailLayout::AdaptiveListDetailLayout(Gtk::Widget& list, Gtk::Widget& placeholder,
                                                   PageNavigator& navigator, int listPaneWidth)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      list_(list),
      placeholder_(placeholder),
      navigator_(navigator),
      listPaneWidth_(listPaneWidth) {
  listPane_.pack_start(list_, true, true);
  divider_.get_style_context()->add_class("kv-divider");
  divider_.set_size_request(1, -1);
  detailPane_.set_hexpand(true);
  detailPane_.pack_start(placeholder_, true, true);
  pack_start(listPane_, false, true);
  pack_start(divider_, false, false);
  pack_start(detailPane_, true, true);
  listPane_.show();
  list_.show();
  placeholder_.show();
  divider_.set_no_show_all(true);
  detailPane_.set_no_show_all(true);
  setSideBySide(false);
}

AdaptiveListDetailLayout::~AdaptiveListDetailLayout() {
  modeSwitch_.disconnect();
  cleanup_.disconnect();
  // Caller-owned widgets leave before the panes holding them are destroyed.
  listPane_.remove(list_);
  if (placeholder_.get_parent() == &detailPane_) detailPane_.remove(placeholder_);
}

void AdaptiveListDetailLayout::on_size_allocate(Gtk::Allocation& allocation) {
  // The window's width decides, not this widget's: a sidebar beside the page
  // does not change the layout.
  const bool wide = AppBreakpoints::isWiderThan(windowWidth(*this), AppBreakpoints::expanded);
  if (wide != sideBySide_ && !modeSwitch_.connected()) {
    // Switched after this allocation: changing children while GTK allocates
    // them would make it lay out a tree that no longer exists.
    modeSwitch_ = Glib::signal_idle().connect([this] {
      setSideBySide(AppBreakpoints::isWiderThan(windowWidth(*this), AppBreakpoints::expanded));
      return false;
    });
  }
  Gtk::Box::on_size_allocate(allocation);
}

void AdaptiveListDetailLayout::setSideBySide(bool sideBySide) {
  const bool changed = sideBySide != sideBySide_;
  sideBySide_ = sideBySide;
  listPane_.set_size_request(sideBySide ? listPaneWidth_ : -1, -1);
  listPane_.set_hexpand(!sideBySide);
  child_property_expand(listPane_) = !sideBySide;
  divider_.set_visible(sideBySide);
  detailPane_.set_visible(sideBySide);
  if (changed) layoutChanged_.emit();
}

void AdaptiveListDetailLayout::openDetail(const std::string& recordId, Gtk::Widget& detail,
                                          const Glib::ustring& title) {
  closePushedPage();
  if (paneDetail_ != nullptr) {
    retire(*paneDetail_);
    paneDetail_ = nullptr;
  }
  openRecordId_ = recordId;
  if (sideBySide_) {
    if (placeholder_.get_parent() == &detailPane_) detailPane_.remove(placeholder_);
    detailPane_.pack_start(detail, true, true);
    detail.show_all();
    paneDetail_ = &detail;
    return;
  }
  auto* page = Gtk::make_managed<DetailPage>(detail, title, [this] {
    closePushedPage();
    openRecordId_.clear();
  });
  pushedPage_ = page;
  navigator_.pushPage(*page);
}

void AdaptiveListDetailLayout::recordDeleted(const std::string& recordId) {
  if (recordId.empty() || recordId != openRecordId_) return;
  openRecordId_.clear();
  closePushedPage();
  if (paneDetail_ != nullptr) {
    retire(*paneDetail_);
    paneDetail_ = nullptr;
  }
}

void AdaptiveListDetailLayout::closePushedPage() {
  if (pushedPage_ == nullptr) return;
  navigator_.popPage(*std::exchange(pushedPage_, nullptr));
}

void AdaptiveListDetailLayout::retire(Gtk::Widget& widget) {
  // Removed on idle: the deletion may come from a button inside this detail.
  widget.hide();
  retired_.push_back(&widget);
  if (placeholder_.get_parent() == nullptr) {
    detailPane_.pack_start(placeholder_, true, true);
    placeholder_.show();
  }
  if (!cleanup_.connected()) {
    cleanup_ = Glib::signal_idle().connect([this] {
      for (Gtk::Widget* gone : std::exchange(retired_, {})) detailPane_.remove(*gone);
      return false;
    });
  }
}

}  // namespace klemvora
