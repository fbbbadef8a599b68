#pragma once

// A ticket template: a named preset of price, visit limit and period of
// validity that the sale form offers while its status is active. A sold
// ticket keeps no link to its template.

#include <cstdint>
#include <string>

#include "database/values.h"

namespace klemvora {

struct TicketTemplate;

// The units of a template's period of validity (`limitFormat`).
inline constexpr std::int64_t kLimitFormatDays = 1;
inline constexpr std::int64_t kLimitFormatWeeks = 2;
inline constexpr std::int64_t kLimitFormatMonths = 3;

// `status`: offered by the sale form, or kept out of it.
inline constexpr std::int64_t kTicketTemplateActive = 1;
inline constexpr std::int64_t kTicketTemplateHidden = 0;

struct TicketTemplateModel {
  std::string id{};
  std::string name{};
  std::string description{};
  // Whole rubles; 0 is free.
  std::int64_t price = 0;
  // Visits of a ticket sold from it; 0 is unlimited.
  std::int64_t amount = 0;
  std::int64_t limitFormat = kLimitFormatDays;
  // Units of the period; 0 gives a ticket with no end.
  std::int64_t limitValue = 0;
  std::int64_t status = kTicketTemplateActive;
  DateTime createdAt{};

  [[nodiscard]] static TicketTemplateModel fromRow(TicketTemplate row);

  [[nodiscard]] std::string priceText() const;        // "бесплатно" or the digits
  [[nodiscard]] std::string createdAtRu() const;      // "dd.MM.yyyy HH:mm", local
  [[nodiscard]] std::string limitFormatText() const;  // the unit word agreeing with limitValue

  friend bool operator==(const TicketTemplateModel&, const TicketTemplateModel&) = default;
};

// What the template dialog hands over; texts already trimmed.
struct TicketTemplateFormData {
  std::string name{};
  std::string description{};
  std::int64_t price = 0;
  std::int64_t amount = 0;
  std::int64_t limitFormat = kLimitFormatDays;
  std::int64_t limitValue = 0;
  std::int64_t status = kTicketTemplateActive;
  friend bool operator==(const TicketTemplateFormData&, const TicketTemplateFormData&) = default;
};

}  // namespace klemvora
