/*
 * Keeps the sale's students, template, validity and field texts consistent while they are edited.
 * Changes of template or start day pass through updateLastDate, and changes of the student list
 * pass through setStudents, which guards the bonus text. The texts stay raw strings until toForm
 * parses them, so validate is meant to run first.
 */
#include "features/tickets/presentation/controllers/ticket_sale_draft.h"

#include <utility>

#include "core/utils/text.h"
#include "features/tickets/domain/ticket_form_validator.h"
#include "features/tickets/domain/ticket_validity.h"

namespace klemvora {
namespace {

// Converts to local time before cutting to the day; cutting the raw instant could land on a
// neighbouring date near midnight.
std::chrono::year_month_day localDay(dates::Instant instant) {
  return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(dates::toLocal(instant))};
}

std::int64_t parse(const std::string& text) { return std::stoll(std::string(text::trim(text))); }

}  // namespace

TicketSaleDraft::TicketSaleDraft(dates::Instant openedAt) : start_(openedAt) {}

void TicketSaleDraft::setStudents(std::vector<StudentModel> students) {
  // The id is copied because payer() points into students_, which the next statement replaces.
  const std::optional<std::string> before = payer() ? std::optional(payer()->id) : std::nullopt;
  students_ = std::move(students);
  const std::optional<std::string> after = payer() ? std::optional(payer()->id) : std::nullopt;
  // Only the payer's id counts: adding a second student keeps the typed bonuses, while removing
  // the first one resets them.
  if (before != after) texts_.paidBonuses = "0";
}

void TicketSaleDraft::removeStudent(std::size_t index) {
  if (index >= students_.size()) return;
  // Works on a copy so that setStudents still finds the old payer in students_ to compare with.
  std::vector<StudentModel> rest = students_;
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(index));
  setStudents(std::move(rest));
}

bool TicketSaleDraft::bonusesEnabled() const {
  return payer() != nullptr && payer()->bonusBalance.value_or(0) > 0;
}

void TicketSaleDraft::setTemplate(std::optional<TicketTemplateModel> chosen) {
  template_ = std::move(chosen);
  // The paid money and bonuses are left alone, since they describe the payment and not the
  // template.
  if (template_) {
    texts_.name = template_->name;
    texts_.totalAmount = std::to_string(template_->amount);
    texts_.price = std::to_string(template_->price);
  } else {
    texts_.name.clear();
    texts_.totalAmount.clear();
    texts_.price.clear();
  }
  updateLastDate();
}

void TicketSaleDraft::setStartDay(std::chrono::year_month_day day) {
  start_ = DateTimeNormalization::atStartOfDay(day);
  updateLastDate();
}

void TicketSaleDraft::setLastDay(std::optional<std::chrono::year_month_day> day) {
  if (day) {
    end_ = DateTimeNormalization::atEndOfDay(*day);
  } else {
    end_.reset();
  }
}

// Recomputes the end from the template and the start, replacing an end picked by hand. Callers
// must store the new template or start before calling it.
void TicketSaleDraft::updateLastDate() {
  if (!template_) {
    end_.reset();
    return;
  }
  const std::chrono::year_month_day startDay = localDay(start_);
  // With a template, validity covers whole days: a sheet opened at 15:40 gets a start at the
  // beginning of that day.
  start_ = DateTimeNormalization::atStartOfDay(startDay);
  const auto lastDay = ticketValidityLastDay(startDay, template_->limitFormat, template_->limitValue);
  if (lastDay) {
    end_ = DateTimeNormalization::atEndOfDay(*lastDay);
  } else {
    end_.reset();
  }
}

std::string TicketSaleDraft::startText() const { return DateTimeFormatter::rusDateOnly(start_); }

std::string TicketSaleDraft::lastText() const { return end_ ? DateTimeFormatter::rusDateOnly(*end_) : std::string(); }

TicketSaleDraft::Errors TicketSaleDraft::validate() const {
  Errors errors;
  errors.name = TicketFormValidator::validateName(texts_.name);
  errors.totalAmount = TicketFormValidator::validateAmount(texts_.totalAmount);
  // A one-day ticket passes, because its end is the last instant of the same day.
  if (end_ && *end_ < start_) {
    errors.startDate = "Дата начала не может быть позже даты окончания действия абонемента";
    errors.lastDate = "Дата окончания не может быть раньше даты начала действия абонемента";
  }
  errors.price = TicketFormValidator::validateMoney(texts_.price);
  errors.paidMoney = TicketFormValidator::validateMoney(texts_.paidMoney);
  errors.paidBonuses = TicketFormValidator::validatePaidBonuses(
      texts_.paidBonuses, payer() != nullptr ? payer()->bonusBalance : std::nullopt);
  return errors;
}

TicketFormModelCreate TicketSaleDraft::toForm() const {
  TicketFormModelCreate form;
  form.name = std::string(text::trim(texts_.name));
  form.price = parse(texts_.price);
  form.totalAmount = parse(texts_.totalAmount);
  form.paidMoney = parse(texts_.paidMoney);
  form.paidBonuses = parse(texts_.paidBonuses);
  form.startDate = start_;
  form.lastDate = end_;
  // The order is kept, so the payer stays first in the form.
  for (const StudentModel& student : students_) form.studentIds.push_back(student.id);
  return form;
}

}  // namespace klemvora
