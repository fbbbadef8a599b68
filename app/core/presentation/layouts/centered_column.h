#pragma once

#include <gtkmm.h>

#include <functional>

namespace klemvora {

// A bin whose child gets the width `childWidth(own width)`, centred: the
// column of the centred pages (the organization list, the dashboard, the
// settings pages) and of detail pages.
class CenteredColumn : public Gtk::Bin {
 public:
  using WidthRule = std::function<int(int width)>;
  explicit CenteredColumn(WidthRule childWidth);

  // At most `maxWidth` wide.
  [[nodiscard]] static WidthRule atMost(int maxWidth);
  // Inset on both sides by the detail-page padding of the width.
  [[nodiscard]] static WidthRule detailsPadding();

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  [[nodiscard]] int childWidthFor(int width) const;
  WidthRule childWidth_;
};

}  // namespace klemvora
