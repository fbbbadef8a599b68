#pragma once

namespace klemvora {

// The status choice of the templates list.
enum class TicketStatusFilter { all, active, hidden };

struct TicketTemplateFilter {
  TicketStatusFilter status = TicketStatusFilter::all;

  [[nodiscard]] TicketTemplateFilter copyWith(TicketStatusFilter next) const { return {next}; }
  friend bool operator==(const TicketTemplateFilter&, const TicketTemplateFilter&) = default;
};

// The list starts with every status; the sale form is offered the active.
inline constexpr TicketTemplateFilter kAllTicketTemplates{TicketStatusFilter::all};
inline constexpr TicketTemplateFilter kActiveTicketTemplates{TicketStatusFilter::active};

}  // namespace klemvora
