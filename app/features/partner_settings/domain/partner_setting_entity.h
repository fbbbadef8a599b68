#pragma once

#include <cstdint>

#include "database/values.h"

namespace klemvora {

// The partner (referral) program as its settings screen sees it. A sale
// credits the payer's referrer `percent` of the money due (remainder
// dropped) while the payer was added no more than `maxDays` whole days
// before; a percent of 0 switches the program off, and days below 1 set no
// time limit.
struct PartnerSettingEntity {
  std::int64_t percent = 0;
  std::int64_t maxDays = 0;
  // When the organization's settings row was made.
  DateTime createdAt{};
  friend bool operator==(const PartnerSettingEntity&, const PartnerSettingEntity&) = default;
};

}  // namespace klemvora
