#pragma once

// What the ticket sale sheet holds, without the widgets: the students (the
// first pays), the template, the validity and the texts of the fields, with
// the rules that tie them together. The sheet shows it and feeds the user's
// edits back; tests drive it without a display.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_extensions.h"
#include "features/students/domain/student_model.h"
#include "features/ticket_templates/domain/ticket_template_model.h"
#include "features/tickets/domain/ticket_model.h"

namespace klemvora {

class TicketSaleDraft {
 public:
  struct Texts {
    std::string name{};
    std::string totalAmount{};
    std::string price{};
    std::string paidMoney{};
    std::string paidBonuses = "0";
  };

  struct Errors {
    std::optional<std::string> name{};
    std::optional<std::string> totalAmount{};
    std::optional<std::string> startDate{};
    std::optional<std::string> lastDate{};
    std::optional<std::string> price{};
    std::optional<std::string> paidMoney{};
    std::optional<std::string> paidBonuses{};

    [[nodiscard]] bool any() const {
      return name || totalAmount || startDate || lastDate || price || paidMoney || paidBonuses;
    }
  };

  // A fresh sheet: no students, no template, the start at `openedAt`, no end,
  // "0" bonuses and the other texts empty.
  explicit TicketSaleDraft(dates::Instant openedAt);

  [[nodiscard]] const std::vector<StudentModel>& students() const { return students_; }
  // The first student, or null.
  [[nodiscard]] const StudentModel* payer() const { return students_.empty() ? nullptr : &students_.front(); }
  // Replaces the students, in the given order. When the payer changes, the
  // bonuses go back to "0": points typed for another payer's balance never
  // reach the sale.
  void setStudents(std::vector<StudentModel> students);
  void removeStudent(std::size_t index);
  // The fields beside the students are used only with a student.
  [[nodiscard]] bool hasStudents() const { return !students_.empty(); }
  // Only a payer with a known bonus balance above 0 can spend points.
  [[nodiscard]] bool bonusesEnabled() const;

  [[nodiscard]] const std::optional<TicketTemplateModel>& chosenTemplate() const { return template_; }
  // Fills the name, visits and price from `chosen` (overwriting them), or
  // clears them with none; then the end follows the template.
  void setTemplate(std::optional<TicketTemplateModel> chosen);

  [[nodiscard]] dates::Instant startDate() const { return start_; }
  [[nodiscard]] const std::optional<dates::Instant>& lastDate() const { return end_; }
  // A picked start day: the start moves to that day's first instant, then the
  // end follows the template (or clears without one).
  void setStartDay(std::chrono::year_month_day day);
  // A picked end day (its last instant), or none to clear it. The template
  // is not consulted.
  void setLastDay(std::optional<std::chrono::year_month_day> day);
  [[nodiscard]] std::string startText() const;
  [[nodiscard]] std::string lastText() const;

  [[nodiscard]] Texts& texts() { return texts_; }
  [[nodiscard]] const Texts& texts() const { return texts_; }

  [[nodiscard]] Errors validate() const;
  // The sale's form; raises std::invalid_argument or std::out_of_range for
  // a text that is no 64-bit number.
  [[nodiscard]] TicketFormModelCreate toForm() const;

 private:
  void updateLastDate();

  std::vector<StudentModel> students_;
  std::optional<TicketTemplateModel> template_;
  dates::Instant start_;
  std::optional<dates::Instant> end_;
  Texts texts_;
};

}  // namespace klemvora
