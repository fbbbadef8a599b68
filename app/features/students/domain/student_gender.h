#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace klemvora {

// A student's gender as stored in students.gender and shown to the user.
// The values keep their declaration order: lists of choices show them so.
class StudentGender {
 public:
  static const StudentGender unknown;
  static const StudentGender male;
  static const StudentGender female;

  // The integer stored in the table.
  [[nodiscard]] constexpr std::int64_t value() const { return value_; }
  // The text shown wherever a gender is displayed or chosen.
  [[nodiscard]] constexpr std::string_view label() const { return label_; }

  // Every value, in declaration order.
  [[nodiscard]] static constexpr std::array<StudentGender, 3> values();

  // The first value whose stored integer is `value`; any other integer
  // (the table accepts every integer) gives unknown.
  [[nodiscard]] static constexpr StudentGender fromValue(std::int64_t value);

  friend constexpr bool operator==(StudentGender a, StudentGender b) { return a.value_ == b.value_; }

 private:
  constexpr StudentGender(std::int64_t value, std::string_view label) : value_(value), label_(label) {}
  std::int64_t value_;
  std::string_view label_;
};

inline constexpr StudentGender StudentGender::unknown{0, "Не указан"};
inline constexpr StudentGender StudentGender::male{1, "Мужской"};
inline constexpr StudentGender StudentGender::female{2, "Женский"};

constexpr std::array<StudentGender, 3> StudentGender::values() { return {unknown, male, female}; }

constexpr StudentGender StudentGender::fromValue(std::int64_t value) {
  for (const StudentGender gender : values()) {
    if (gender.value() == value) return gender;
  }
  return unknown;
}

}  // namespace klemvora
