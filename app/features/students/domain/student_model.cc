/*
 * Builds display names and converts a table row into a StudentModel. fullName forwards to
 * joinStudentName, so both give the same text.
 */
#include "features/students/domain/student_model.h"

#include <utility>

namespace klemvora {

std::string joinStudentName(const std::string& firstName, const std::optional<std::string>& middleName,
                            const std::optional<std::string>& lastName) {
  std::string name = firstName;
  // An empty part adds no space: "Анна", "" and "Иванова" give "Анна Иванова".
  for (const std::optional<std::string>* part : {&middleName, &lastName}) {
    if (*part && !(*part)->empty()) {
      name += ' ';
      name += **part;
    }
  }
  return name;
}

std::string StudentModel::fullName() const { return joinStudentName(firstName, middleName, lastName); }

StudentModel StudentModel::fromRow(Student row) {
  // The referrer and both balances are not named here, so they keep their empty defaults until a
  // caller fills them.
  return StudentModel{
      .id = std::move(row.id),
      .firstName = std::move(row.firstName),
      .lastName = std::move(row.lastName),
      .middleName = std::move(row.middleName),
      .gender = StudentGender::fromValue(row.gender),
      .birthday = row.birthday,
      .createdAt = row.createdAt,
      .isDeleted = row.isDeleted,
      .phones = {},
  };
}

}  // namespace klemvora
