#pragma once

// The texts of a student's page that take their endings from a gender
// (female students take the feminine forms; unknown and male the masculine
// ones), and the call link of a phone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/students/domain/student_gender.h"

namespace klemvora::student_texts {

[[nodiscard]] inline bool feminine(StudentGender gender) { return gender == StudentGender::female; }

// "Студент удален." / "Студентка удалена."
[[nodiscard]] std::string deletedBanner(StudentGender gender);
// "Добавлен в систему" / "Добавлена в систему"
[[nodiscard]] std::string addedTitle(StudentGender gender);
// "Пригласил" / "Пригласила", by the referrer's gender.
[[nodiscard]] std::string referrerTitle(StudentGender referrerGender);
// "Абонементы студента" / "Абонементы студентки"
[[nodiscard]] std::string ticketsLink(StudentGender gender);
// "Удалить студента?" / "Удалить студентку?"
[[nodiscard]] std::string deleteTitle(StudentGender gender);
// "Студент <name> будет удален из базы данных." / "Студентка <name> будет удалена из базы данных."
[[nodiscard]] std::string deleteText(StudentGender gender, std::string_view fullName);
// "Студент удален" / "Студентка удалена"
[[nodiscard]] std::string deletedToast(StudentGender gender);
// "Не удалось удалить студента" / "Не удалось удалить студентку"
[[nodiscard]] std::string deleteFailedToast(StudentGender gender);
// "Номер <number> будет удален из списка телефонов студента." / "... студентки."
[[nodiscard]] std::string deletePhoneText(StudentGender gender, std::string_view number);

// "-1500 ₽"; "…" while the balance is not known.
[[nodiscard]] std::string moneyBalance(std::optional<std::int64_t> balance);
// "150"; "…" while the balance is not known.
[[nodiscard]] std::string bonusBalance(std::optional<std::int64_t> balance);

// "tel:" followed by the stored number without anything but ASCII digits
// and "+": "+7 (900) 123-45-67" gives "tel:+79001234567".
[[nodiscard]] std::string telUri(std::string_view number);

}  // namespace klemvora::student_texts
