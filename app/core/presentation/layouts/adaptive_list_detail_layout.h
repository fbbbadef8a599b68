#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "core/presentation/page_navigator.h"

namespace klemvora {

// A list page with the detail of its selected record. In a window wider than
// AppBreakpoints::expanded the list (a pane of fixed width) and the detail
// stand side by side, divided by a thin line; otherwise the list stands alone
// and a record's detail opens on a page pushed through the navigator. That
// page closes itself when its record is deleted, so the user never looks at
// a record that no longer exists.
class AdaptiveListDetailLayout : public Gtk::Box {
 public:
  // `list` and `placeholder` (shown in the detail pane while no record is
  // open, e.g. "Выберите абонемент, чтобы увидеть детали") belong to the caller.
  AdaptiveListDetailLayout(Gtk::Widget& list, Gtk::Widget& placeholder, PageNavigator& navigator,
                           int listPaneWidth = 360);
  ~AdaptiveListDetailLayout() override;

  [[nodiscard]] bool isSideBySide() const { return sideBySide_; }

  // Shows the detail of `recordId`: in the detail pane when side by side,
  // else on a pushed page titled `title`. `detail` is managed from now on.
  void openDetail(const std::string& recordId, Gtk::Widget& detail, const Glib::ustring& title);
  // The record is gone: its pushed page closes, and the pane shows the
  // placeholder again. Other records' details stay.
  void recordDeleted(const std::string& recordId);
  // The record whose detail is shown, or empty.
  [[nodiscard]] const std::string& openRecordId() const { return openRecordId_; }
  // The pushed detail page, while one is open.
  [[nodiscard]] Gtk::Widget* detailPage() const { return pushedPage_; }
  [[nodiscard]] Gtk::Box& listPane() { return listPane_; }
  [[nodiscard]] Gtk::Box& detailPane() { return detailPane_; }

  // Emitted after the layout switched between side by side and list alone.
  [[nodiscard]] sigc::signal<void()>& signalLayoutChanged() { return layoutChanged_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void setSideBySide(bool sideBySide);
  void closePushedPage();
  void retire(Gtk::Widget& widget);

  Gtk::Widget& list_;
  Gtk::Widget& placeholder_;
  PageNavigator& navigator_;
  int listPaneWidth_;
  bool sideBySide_ = false;
  Gtk::Box listPane_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box divider_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box detailPane_{Gtk::ORIENTATION_VERTICAL};
  std::string openRecordId_;
  Gtk::Widget* paneDetail_ = nullptr;
  Gtk::Widget* pushedPage_ = nullptr;
  std::vector<Gtk::Widget*> retired_;
  sigc::connection modeSwitch_;
  sigc::connection cleanup_;
  sigc::signal<void()> layoutChanged_;
};

}  // namespace klemvora
