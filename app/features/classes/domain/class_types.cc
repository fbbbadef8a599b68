/*
 * Maps the two class enums to the Russian text shown in the forms and to their qualified names.
 * Each function is a switch without a default label, so a compiler that warns about unhandled
 * enumerators can point here when one is added. The labels are views of string literals and stay
 * valid for the whole run.
 */
#include "features/classes/domain/class_repeat_type.h"
#include "features/classes/domain/classes_update_type.h"

namespace klemvora {

std::string_view label(ClassRepeatType type) {
  switch (type) {
    case ClassRepeatType::none: return "Не повторять";
    case ClassRepeatType::daily: return "Каждый день";
    case ClassRepeatType::weekly: return "Каждую неделю";
    case ClassRepeatType::monthly: return "Каждый месяц";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; the result
  // is then empty.
  return {};
}

std::string toString(ClassRepeatType type) {
  switch (type) {
    case ClassRepeatType::none: return "ClassRepeatType.none";
    case ClassRepeatType::daily: return "ClassRepeatType.daily";
    case ClassRepeatType::weekly: return "ClassRepeatType.weekly";
    case ClassRepeatType::monthly: return "ClassRepeatType.monthly";
  }
  return {};
}

std::string_view label(ClassesUpdateType type) {
  switch (type) {
    case ClassesUpdateType::one: return "Только это занятие";
    case ClassesUpdateType::following: return "Это и все последующие занятия";
    case ClassesUpdateType::all: return "Все занятия";
  }
  return {};
}

std::string toString(ClassesUpdateType type) {
  switch (type) {
    case ClassesUpdateType::one: return "ClassesUpdateType.one";
    case ClassesUpdateType::following: return "ClassesUpdateType.following";
    case ClassesUpdateType::all: return "ClassesUpdateType.all";
  }
  return {};
}

}  // namespace klemvora
