/*
 * Turns a check-in row's stored values into display text, with "∞" standing for an open-ended
 * ticket or an unlimited class count.
 */
#include "features/attendance/domain/admission_model.h"

#include "core/utils/date_extensions.h"

namespace klemvora {

std::string AdmissionModel::fullName() const {
  std::string name = firstName;
  // The space is added together with the part after it, so "Anna", "" and "Lee" give "Anna Lee".
  if (!middleName.empty()) name += " " + middleName;
  if (!lastName.empty()) name += " " + lastName;
  return name;
}

std::string AdmissionModel::ticketStartDateRu() const {
  return DateTimeFormatter::rusDateOnly(dates::Instant{ticketStartDate});
}

std::string AdmissionModel::ticketLastDateRu() const {
  return ticketLastDate ? DateTimeFormatter::rusDateOnly(dates::Instant{*ticketLastDate}) : std::string("∞");
}

std::string AdmissionModel::totalAmountText() const {
  return totalAmount == 0 ? std::string("∞") : std::to_string(totalAmount);
}

}  // namespace klemvora
