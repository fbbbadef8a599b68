#include "core/presentation/layouts/adaptive_list_detail_layout.h"

#include <utility>

#include "app/routing/pushed_pages.h"
#include "core/presentation/focus_panes.h"
#include "core/theme/app_breakpoints.h"
#include "core/theme/window_width.h"

namespace klemvora {

AdaptiveListDetailLayout::AdaptiveListDetailLayout(Gtk::Widget& list, Gtk::Widget& placeholder,
                                                   std::shared_ptr<PushedPages> pages, int listPaneWidth)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      list_(list),
      placeholder_(placeholder),
      pages_(std::move(pages)),
      listPaneWidth_(listPaneWidth) {
  listPane_.pack_start(list_, true, true);
  divider_.get_style_context()->add_class("kv-divider");
  divider_.set_size_request(1, -1);
  detailPane_.set_hexpand(true);
  detailPane_.pack_start(placeholder_, true, true);
  pack_start(listPane_, false, true);
  pack_start(divider_, false, false);
  pack_start(detailPane_, true, true);
  // F6 goes between the list and the detail beside it.
  markFocusPane(listPane_);
  markFocusPane(detailPane_);
  listPane_.show();
  list_.show();
  placeholder_.show();
  divider_.set_no_show_all(true);
  detailPane_.set_no_show_all(true);
  setSideBySide(false);
}

AdaptiveListDetailLayout::~AdaptiveListDetailLayout() {
  life_.reset();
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
  if (!changed) return;
  // A detail in a pane that is no longer shown would stay open unseen.
  const bool closing = !sideBySide && paneDetail_ != nullptr;
  if (closing) {
    retirePaneDetail();
    openRecordId_.clear();
  }
  layoutChanged_.emit();
  if (closing) detailClosed_.emit();
}

void AdaptiveListDetailLayout::openDetail(const std::string& recordId, const Glib::ustring& title,
                                          const DetailBuilder& build) {
  closePushedPage();
  retirePaneDetail();
  openRecordId_ = recordId;
  if (sideBySide_) {
    Gtk::Widget& detail = build({});
    if (placeholder_.get_parent() == &detailPane_) detailPane_.remove(placeholder_);
    detailPane_.pack_start(detail, true, true);
    detail.show();
    paneDetail_ = &detail;
    return;
  }
  // Set before the page is built: building may already ask to go back.
  const AliveToken alive = life_.token();
  auto back = [this, alive] {
    if (alive && pushedId_ != 0) pages_->remove(pushedId_);
  };
  Gtk::Widget& detail = build(back);
  pushedWidget_ = &detail;
  pushedId_ = pages_->push(title, detail, [this, alive] {
    if (!alive) return;
    // Closed from outside (its back button, Escape, a navigation): forget it.
    if (pushedWidget_ == nullptr) return;
    pushedWidget_ = nullptr;
    pushedId_ = 0;
    openRecordId_.clear();
    detailClosed_.emit();
  });
}

void AdaptiveListDetailLayout::closeDetail() {
  openRecordId_.clear();
  closePushedPage();
  retirePaneDetail();
}

void AdaptiveListDetailLayout::recordDeleted(const std::string& recordId) {
  if (recordId.empty() || recordId != openRecordId_) return;
  closeDetail();
}

void AdaptiveListDetailLayout::closePushedPage() {
  if (pushedId_ == 0) return;
  const std::uint64_t id = std::exchange(pushedId_, 0);
  // Forgotten first, so the page's going is not taken for the user's.
  pushedWidget_ = nullptr;
  pages_->remove(id);
}

void AdaptiveListDetailLayout::retirePaneDetail() {
  if (paneDetail_ == nullptr) return;
  Gtk::Widget* gone = std::exchange(paneDetail_, nullptr);
  // Removed on idle: the close may come from a button inside this detail.
  gone->hide();
  retired_.push_back(gone);
  if (placeholder_.get_parent() == nullptr) {
    detailPane_.pack_start(placeholder_, true, true);
    placeholder_.show();
  }
  if (!cleanup_.connected()) {
    cleanup_ = Glib::signal_idle().connect([this] {
      for (Gtk::Widget* widget : std::exchange(retired_, {})) detailPane_.remove(*widget);
      return false;
    });
  }
}

}  // namespace klemvora
