#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/lifeline.h"

namespace klemvora {

class PushedPages;

// A list page with the detail of its selected record. In a window wider than
// AppBreakpoints::expanded the list (a pane of fixed width) and the detail
// stand side by side, divided by a thin line; otherwise the list stands alone
// and a record's detail opens on a page pushed over it (through PushedPages,
// so inside the sidebar shell the sidebar stays). That page closes itself
// when its record is deleted, so the user never looks at a record that no
// longer exists.
class AdaptiveListDetailLayout : public Gtk::Box {
 public:
  // Builds the detail of the record being opened and returns it (managed).
  // `back` is given when the detail stands on a pushed page: its header's
  // back button calls it. In the pane it is empty.
  using DetailBuilder = std::function<Gtk::Widget&(std::function<void()> back)>;

  // `list` and `placeholder` (shown in the detail pane while no record is
  // open, e.g. "Выберите абонемент, чтобы увидеть детали") belong to the caller.
  AdaptiveListDetailLayout(Gtk::Widget& list, Gtk::Widget& placeholder, std::shared_ptr<PushedPages> pages,
                           int listPaneWidth = 360);
  ~AdaptiveListDetailLayout() override;

  [[nodiscard]] bool isSideBySide() const { return sideBySide_; }

  // Shows the detail of `recordId` in place of the one open: in the detail
  // pane when side by side, else on a pushed page named `title`.
  void openDetail(const std::string& recordId, const Glib::ustring& title, const DetailBuilder& build);
  // Closes the open detail, if any: the pane shows the placeholder again,
  // a pushed page goes.
  void closeDetail();
  // The record is gone: its detail closes. Other records' details stay.
  void recordDeleted(const std::string& recordId);
  // The record whose detail is shown, or empty.
  [[nodiscard]] const std::string& openRecordId() const { return openRecordId_; }
  // The pushed detail page's widget, while one is open.
  [[nodiscard]] Gtk::Widget* detailPage() const { return pushedWidget_; }
  [[nodiscard]] Gtk::Box& listPane() { return listPane_; }
  [[nodiscard]] Gtk::Box& detailPane() { return detailPane_; }

  // Emitted after the layout switched between side by side and list alone.
  // Switching to the list alone closes the detail in the pane.
  [[nodiscard]] sigc::signal<void()>& signalLayoutChanged() { return layoutChanged_; }
  // Emitted when the open detail closed without closeDetail or
  // recordDeleted: the user left its pushed page, or the pane went away.
  [[nodiscard]] sigc::signal<void()>& signalDetailClosed() { return detailClosed_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void setSideBySide(bool sideBySide);
  void closePushedPage();
  void retirePaneDetail();

  Gtk::Widget& list_;
  Gtk::Widget& placeholder_;
  std::shared_ptr<PushedPages> pages_;
  int listPaneWidth_;
  bool sideBySide_ = false;
  Gtk::Box listPane_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box divider_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box detailPane_{Gtk::ORIENTATION_VERTICAL};
  std::string openRecordId_;
  Gtk::Widget* paneDetail_ = nullptr;
  std::uint64_t pushedId_ = 0;
  Gtk::Widget* pushedWidget_ = nullptr;
  std::vector<Gtk::Widget*> retired_;
  sigc::connection modeSwitch_;
  sigc::connection cleanup_;
  sigc::signal<void()> layoutChanged_;
  sigc::signal<void()> detailClosed_;
  Lifeline life_;
};

}  // namespace klemvora
