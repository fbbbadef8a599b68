#pragma once

// The two kinds of database of the application: the one system database that
// lists the organizations and holds their keys, and one tenant database per
// organization with its whole schema.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/encrypted_connection.h"
#include "database/system_tables.h"
#include "database/tenant_tables.h"

namespace klemvora {

// One index of a schema, with the exact statement that makes it.
struct SchemaIndex {
  std::string_view name;
  std::string_view table;
  std::string_view sql;
};

// A column that a table gained after its first version, with the definition
// ALTER TABLE ADD COLUMN gives it. New files get it the same way, so a new
// file and an upgraded one have the same table.
struct SchemaColumn {
  std::string_view table;
  std::string_view name;
  std::string_view definition;
};

// The schema versions the two kinds of file are written at. An organization's
// file of an older version is brought up to date when it is opened.
inline constexpr int kSystemSchemaVersion = 1;
inline constexpr int kTenantSchemaVersion = 3;

inline constexpr std::string_view kSystemDatabaseStem = "system_db";

// "systemDb.sqlite", keyed with the system key. One per run, never closed.
class SystemDatabase final : public Database {
 public:
  // Opens nothing: the file is opened by the first statement.
  explicit SystemDatabase(std::unique_ptr<EncryptedConnection> connection);
  ~SystemDatabase() override;

  [[nodiscard]] const SystemOrganizationsTable& systemOrganizations() const { return systemOrganizations_; }

  // What a new file is made of, in order.
  [[nodiscard]] static const std::vector<std::string>& schemaStatements();

 protected:
  // Version 0 is a new file and gets the schema; 1 is current; any other
  // version fails the opening (and so every statement of this object) and
  // leaves the file as it is.
  void onOpen(sqlite3* db) override;

 private:
  SystemOrganizationsTable systemOrganizations_{*this};
};

// "org_<organization id>.sqlite", keyed with the organization's own key.
class TenantDatabase final : public Database {
 public:
  // Opens nothing: the file is opened by the first statement. `folder` is
  // the application-support folder unless given.
  TenantDatabase(std::string stem, std::string key);
  // With FileCreation::kMustExist the file is an existing organization's:
  // missing, empty or schema-less, it fails to open and stays as it is.
  TenantDatabase(std::filesystem::path folder, std::string stem, std::string key,
                 FileCreation creation = FileCreation::kMayCreate);
  ~TenantDatabase() override;

  // The key the file was opened with; the backup service keys its copies with it.
  [[nodiscard]] const std::string& encryptionKey() const { return connection().key(); }

  [[nodiscard]] const OrganizationMetasTable& organizationMetas() const { return organizationMetas_; }
  [[nodiscard]] const StudentsTable& students() const { return students_; }
  [[nodiscard]] const StudentPhonesTable& studentPhones() const { return studentPhones_; }
  [[nodiscard]] const TicketTemplatesTable& ticketTemplates() const { return ticketTemplates_; }
  [[nodiscard]] const TicketsTable& tickets() const { return tickets_; }
  [[nodiscard]] const TicketStudentsTable& ticketStudents() const { return ticketStudents_; }
  [[nodiscard]] const StudentMoneyTransactionsTable& studentMoneyTransactions() const { return money_; }
  [[nodiscard]] const StudentBonusTransactionsTable& studentBonusTransactions() const { return bonus_; }
  [[nodiscard]] const PartnerSettingsTable& partnerSettings() const { return partnerSettings_; }
  [[nodiscard]] const ClassesTable& classes() const { return classes_; }
  [[nodiscard]] const AttendedClassesTable& attendedClasses() const { return attendedClasses_; }

  // The indexes, in the order a new file gets them.
  static constexpr SchemaIndex studentsIsDeletedIdx{
      "students_is_deleted_idx", "students", "CREATE INDEX students_is_deleted_idx ON students (is_deleted)"};
  static constexpr SchemaIndex studentsReferrerIdIdx{
      "students_referrer_id_idx", "students", "CREATE INDEX students_referrer_id_idx ON students (referrer_id)"};
  // The order the student list sorts by.
  static constexpr SchemaIndex studentsNameSortIdx{
      "students_name_sort_idx", "students",
      "CREATE INDEX students_name_sort_idx ON students (first_name, middle_name, last_name)"};
  static constexpr SchemaIndex studentPhonesStudentIdIdx{
      "student_phones_student_id_idx", "student_phones",
      "CREATE INDEX student_phones_student_id_idx ON student_phones (student_id)"};
  static constexpr SchemaIndex ticketTemplatesNameIdx{
      "ticket_templates_name_idx", "ticket_templates",
      "CREATE INDEX ticket_templates_name_idx ON ticket_templates (name)"};
  static constexpr SchemaIndex ticketTemplatesIsDeletedIdx{
      "ticket_templates_is_deleted_idx", "ticket_templates",
      "CREATE INDEX ticket_templates_is_deleted_idx ON ticket_templates (is_deleted)"};
  static constexpr SchemaIndex ticketTemplatesStatusIdx{
      "ticket_templates_status_idx", "ticket_templates",
      "CREATE INDEX ticket_templates_status_idx ON ticket_templates (status)"};
  static constexpr SchemaIndex ticketsCreatedAtIdx{
      "tickets_created_at_idx", "tickets", "CREATE INDEX tickets_created_at_idx ON tickets (created_at)"};
  static constexpr SchemaIndex ticketsStartDateIdx{
      "tickets_start_date_idx", "tickets", "CREATE INDEX tickets_start_date_idx ON tickets (start_date)"};
  static constexpr SchemaIndex ticketsLastDateIdx{
      "tickets_last_date_idx", "tickets", "CREATE INDEX tickets_last_date_idx ON tickets (last_date)"};
  static constexpr SchemaIndex ticketsIsDeletedIdx{
      "tickets_is_deleted_idx", "tickets", "CREATE INDEX tickets_is_deleted_idx ON tickets (is_deleted)"};
  static constexpr SchemaIndex ticketStudentsTicketIdIdx{
      "ticket_students_ticket_id_idx", "ticket_students",
      "CREATE INDEX ticket_students_ticket_id_idx ON ticket_students (ticket_id)"};
  static constexpr SchemaIndex ticketStudentsStudentIdIdx{
      "ticket_students_student_id_idx", "ticket_students",
      "CREATE INDEX ticket_students_student_id_idx ON ticket_students (student_id)"};
  static constexpr SchemaIndex ticketStudentsIsDeletedIdx{
      "ticket_students_is_deleted_idx", "ticket_students",
      "CREATE INDEX ticket_students_is_deleted_idx ON ticket_students (is_deleted)"};
  static constexpr SchemaIndex studentMoneyTransactionsIsDeletedIdx{
      "student_money_transactions_is_deleted_idx", "student_money_transactions",
      "CREATE INDEX student_money_transactions_is_deleted_idx ON student_money_transactions (is_deleted)"};
  static constexpr SchemaIndex studentMoneyTransactionsCreatedAtIdx{
      "student_money_transactions_created_at_idx", "student_money_transactions",
      "CREATE INDEX student_money_transactions_created_at_idx ON student_money_transactions (created_at)"};
  static constexpr SchemaIndex studentMoneyTransactionsStudentIdIdx{
      "student_money_transactions_student_id_idx", "student_money_transactions",
      "CREATE INDEX student_money_transactions_student_id_idx ON student_money_transactions (student_id)"};
  static constexpr SchemaIndex studentMoneyTransactionsTicketIdIdx{
      "student_money_transactions_ticket_id_idx", "student_money_transactions",
      "CREATE INDEX student_money_transactions_ticket_id_idx ON student_money_transactions (ticket_id)"};
  static constexpr SchemaIndex studentBonusTransactionsIsDeletedIdx{
      "student_bonus_transactions_is_deleted_idx", "student_bonus_transactions",
      "CREATE INDEX student_bonus_transactions_is_deleted_idx ON student_bonus_transactions (is_deleted)"};
  static constexpr SchemaIndex studentBonusTransactionsCreatedAtIdx{
      "student_bonus_transactions_created_at_idx", "student_bonus_transactions",
      "CREATE INDEX student_bonus_transactions_created_at_idx ON student_bonus_transactions (created_at)"};
  static constexpr SchemaIndex studentBonusTransactionsStudentIdIdx{
      "student_bonus_transactions_student_id_idx", "student_bonus_transactions",
      "CREATE INDEX student_bonus_transactions_student_id_idx ON student_bonus_transactions (student_id)"};
  static constexpr SchemaIndex studentBonusTransactionsTicketIdIdx{
      "student_bonus_transactions_ticket_id_idx", "student_bonus_transactions",
      "CREATE INDEX student_bonus_transactions_ticket_id_idx ON student_bonus_transactions (ticket_id)"};
  static constexpr SchemaIndex classesStartAtIdx{
      "classes_start_at_idx", "classes", "CREATE INDEX classes_start_at_idx ON classes (start_at)"};
  static constexpr SchemaIndex classesSeriesIdIdx{
      "classes_series_id_idx", "classes", "CREATE INDEX classes_series_id_idx ON classes (series_id)"};
  static constexpr SchemaIndex attendedClassesClassIdIdx{
      "attended_classes_class_id_idx", "attended_classes",
      "CREATE INDEX attended_classes_class_id_idx ON attended_classes (class_id)"};
  static constexpr SchemaIndex attendedClassesTicketIdIdx{
      "attended_classes_ticket_id_idx", "attended_classes",
      "CREATE INDEX attended_classes_ticket_id_idx ON attended_classes (ticket_id)"};
  static constexpr SchemaIndex attendedClassesStudentIdIdx{
      "attended_classes_student_id_idx", "attended_classes",
      "CREATE INDEX attended_classes_student_id_idx ON attended_classes (student_id)"};
  static constexpr SchemaIndex attendedClassesClassStartAtIdx{
      "attended_classes_class_start_at_idx", "attended_classes",
      "CREATE INDEX attended_classes_class_start_at_idx ON attended_classes (class_start_at)"};
  static constexpr SchemaIndex attendedClassesIsDeletedIdx{
      "attended_classes_is_deleted_idx", "attended_classes",
      "CREATE INDEX attended_classes_is_deleted_idx ON attended_classes (is_deleted)"};
  // A ticket's used visits (the distinct classes of its live visits) read
  // from the index alone, without a visit row. Since version 2.
  static constexpr SchemaIndex attendedClassesTicketUsageIdx{
      "attended_classes_ticket_usage_idx", "attended_classes",
      "CREATE INDEX attended_classes_ticket_usage_idx ON attended_classes (ticket_id, is_deleted, class_id)"};

  // Each student's first name and last name (absent: "") folded by
  // fold_case, joined by a line feed, so that a name search compares folded
  // text instead of folding every name on every keystroke. Written by the
  // triggers below only. Since version 3.
  static constexpr SchemaColumn studentsNameFolded{"students", "name_folded", "TEXT NOT NULL DEFAULT ''"};
  // The name order with what a name search tests: a search walks it in list
  // order and reads a student's row only when the student matches. Since
  // version 3.
  static constexpr SchemaIndex studentsNameSearchIdx{
      "students_name_search_idx", "students",
      "CREATE INDEX students_name_search_idx ON students (first_name, middle_name, last_name, is_deleted, "
      "name_folded)"};

  // The thirty-one indexes above, in order.
  [[nodiscard]] static std::span<const SchemaIndex> indexes();
  // The columns added to tables after their first version, in order.
  [[nodiscard]] static std::span<const SchemaColumn> addedColumns();
  // ALTER TABLE ... ADD COLUMN of `column`.
  [[nodiscard]] static std::string addColumnStatement(const SchemaColumn& column);
  // The CREATE TABLE statement of each table, in order.
  [[nodiscard]] static const std::vector<std::string>& tableStatements();
  // The triggers that keep the folded names in step with the names on every
  // insert and every change of a name, whoever writes them.
  [[nodiscard]] static const std::vector<std::string>& triggerStatements();
  // What a new file is made of: the tables, the added columns, the indexes,
  // then the triggers.
  [[nodiscard]] static const std::vector<std::string>& schemaStatements();

  // What brings a file of version `from` to version `from` + 1, for each
  // version from 1 on: the columns it adds, then its statements. A step
  // leaves a file that has its change already (a copy made from
  // schemaStatements() and marked older) as it is: a column the table has is
  // not added again, and each statement is written so.
  struct Migration {
    int from;
    std::vector<SchemaColumn> columns;
    std::vector<std::string> statements;
  };
  [[nodiscard]] static const std::vector<Migration>& migrations();

  // A write to a parent table also counts as a write to the tables whose
  // foreign keys act on it (ON DELETE CASCADE as a delete, ON DELETE SET NULL
  // as an update, ON UPDATE CASCADE as an update but only after a change of
  // the parent's key), so their watched queries re-run.
  [[nodiscard]] static const std::vector<PropagationRule>& updatePropagationRules();

 protected:
  // Foreign keys on every opening. A new file gets the schema, the 'global'
  // partner settings row and its version in one transaction, so an
  // interrupted first opening leaves a file that opens as new next time. An
  // older file gets the migrations from its version on and the current
  // version in one transaction: upgraded whole, or left as it was.
  void onOpen(sqlite3* db) override;

 private:
  OrganizationMetasTable organizationMetas_{*this};
  StudentsTable students_{*this};
  StudentPhonesTable studentPhones_{*this};
  TicketTemplatesTable ticketTemplates_{*this};
  TicketsTable tickets_{*this};
  TicketStudentsTable ticketStudents_{*this};
  StudentMoneyTransactionsTable money_{*this};
  StudentBonusTransactionsTable bonus_{*this};
  PartnerSettingsTable partnerSettings_{*this};
  ClassesTable classes_{*this};
  AttendedClassesTable attendedClasses_{*this};
};

}  // namespace klemvora
