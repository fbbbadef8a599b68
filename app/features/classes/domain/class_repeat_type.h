#pragma once

#include <array>
#include <string>
#include <string_view>

namespace klemvora {

// How a new class repeats.
enum class ClassRepeatType { none, daily, weekly, monthly };

// In the order the create form lists them.
inline constexpr std::array<ClassRepeatType, 4> kClassRepeatTypes = {
    ClassRepeatType::none, ClassRepeatType::daily, ClassRepeatType::weekly, ClassRepeatType::monthly};

// The text the form shows for the kind.
[[nodiscard]] std::string_view label(ClassRepeatType type);

// "ClassRepeatType.weekly".
[[nodiscard]] std::string toString(ClassRepeatType type);

}  // namespace klemvora
