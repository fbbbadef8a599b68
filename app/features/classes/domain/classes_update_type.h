#pragma once

#include <array>
#include <string>
#include <string_view>

namespace klemvora {

// Which classes of a series an edit or a deletion reaches: this class only,
// this one and the series' classes that start at or after it, or the whole
// series.
enum class ClassesUpdateType { one, following, all };

// In the order the edit form lists them.
inline constexpr std::array<ClassesUpdateType, 3> kClassesUpdateTypes = {
    ClassesUpdateType::one, ClassesUpdateType::following, ClassesUpdateType::all};

[[nodiscard]] std::string_view label(ClassesUpdateType type);

// "ClassesUpdateType.following".
[[nodiscard]] std::string toString(ClassesUpdateType type);

}  // namespace klemvora
