/*
 * Builds the Russian strings of a student's page, two balance formats and a dial link. The
 * gendered functions ask feminine() and then pick a whole sentence or join an ending to a shared
 * stem, so a gender other than female gets the masculine form. No function keeps state.
 */
#include "features/students/domain/student_texts.h"

namespace klemvora::student_texts {

std::string deletedBanner(StudentGender gender) {
  return feminine(gender) ? "Студентка удалена." : "Студент удален.";
}

std::string addedTitle(StudentGender gender) {
  return std::string("Добавлен") + (feminine(gender) ? "а" : "") + " в систему";
}

std::string referrerTitle(StudentGender referrerGender) {
  return std::string("Пригласил") + (feminine(referrerGender) ? "а" : "");
}

std::string ticketsLink(StudentGender gender) {
  return std::string("Абонементы студент") + (feminine(gender) ? "ки" : "а");
}

std::string deleteTitle(StudentGender gender) {
  return std::string("Удалить студент") + (feminine(gender) ? "ку" : "а") + "?";
}

std::string deleteText(StudentGender gender, std::string_view fullName) {
  // Noun and verb must agree, so one flag drives both endings.
  const bool f = feminine(gender);
  return std::string("Студент") + (f ? "ка" : "") + " " + std::string(fullName) + " будет удален" + (f ? "а" : "") +
         " из базы данных.";
}

std::string deletedToast(StudentGender gender) { return feminine(gender) ? "Студентка удалена" : "Студент удален"; }

std::string deleteFailedToast(StudentGender gender) {
  return std::string("Не удалось удалить студент") + (feminine(gender) ? "ку" : "а");
}

std::string deletePhoneText(StudentGender gender, std::string_view number) {
  return "Номер " + std::string(number) + " будет удален из списка телефонов студент" + (feminine(gender) ? "ки" : "а") +
         ".";
}

std::string moneyBalance(std::optional<std::int64_t> balance) {
  // The optional is tested, not the number: a known balance of zero gives "0 ₽", not the ellipsis.
  return balance ? std::to_string(*balance) + " ₽" : "…";
}

std::string bonusBalance(std::optional<std::int64_t> balance) { return balance ? std::to_string(*balance) : "…"; }

std::string telUri(std::string_view number) {
  std::string uri = "tel:";
  for (const char c : number) {
    // Plain range checks accept any byte, including UTF-8 bytes that are negative where char is
    // signed. Without a digit or plus the result is just "tel:".
    if ((c >= '0' && c <= '9') || c == '+') uri += c;
  }
  return uri;
}

}  // namespace klemvora::student_texts
