#pragma once

// The only code that writes tickets. It pages and watches the open
// organization's tickets, edits and soft-deletes them, and sells them: one
// transaction that writes the ticket, links its students, moves the payment
// through the payer's money and bonus ledgers and credits the referral bonus
// to the payer's referrer, or writes nothing at all.
//
// The check-in reads `tickets` and `ticket_students` with its own SQL and
// relies on how the sale stores validity and the visit limit: `start_date`
// as the form gives it, `last_date` the end of the last valid local day in
// whole seconds (23:59:59), `total_amount` 0 for no limit.
//
// Every call is synchronous on the UI thread and raises database and data
// errors to its caller.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/values.h"
#include "features/students/domain/student_model.h"
#include "features/tickets/domain/ticket_model.h"
#include "features/tickets/domain/tickets_filter_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

class TenantDatabase;

// The descriptions of the sale's ledger rows; the ticket's name follows the
// first two.
inline constexpr const char* kTicketDepositDescription = "Внесение средств при покупке абонемента: ";
inline constexpr const char* kTicketPaymentDescription = "Оплата абонемента: ";
inline constexpr const char* kReferralBonusDescription = "Начисление по партнерской программе";

// createTicket refuses a form with a negative amount with this message.
inline constexpr const char* kTicketNegativeAmountMessage =
    "Стоимость, внесенные средства, бонусы и количество посещений не могут быть отрицательными";

class TicketsRepository {
 public:
  // Makes the UUID version 7 of every new row.
  using IdGenerator = std::function<std::string()>;
  // The sale's moment, read once per write.
  using Clock = std::function<DateTime()>;

  static constexpr std::int64_t kPageSize = 20;
  // Links per insert batch of a sale.
  static constexpr std::size_t kLinkBatch = 100;

  TicketsRepository(std::shared_ptr<TenantDatabase> db, IdGenerator newId, Clock now = currentDateTime);

  // One page of the live tickets under `filter`, newest sale first; tickets
  // sold in one second come in descending id order, so none repeats or
  // vanishes across pages. The student filter takes every link of the
  // student, whatever its deleted flag; both bounds are inclusive instants.
  [[nodiscard]] std::vector<TicketModel> getTickets(const TicketsFilterModel& filter, std::int64_t offset) const;

  // The sale; answers the new ticket's id. Raises InvalidDataError
  // (kTicketNegativeAmountMessage) before writing anything when the price,
  // the deposit, the bonus offer or the visit limit is negative, and passes
  // on every failure of the transaction, after which nothing of the sale
  // remains. The first student pays; an empty list sells a ticket with no
  // links and no ledger rows. Watchers hear of the sale once, after commit.
  std::string createTicket(const TicketFormModelCreate& form) const;

  // The name, visit limit and end (none clears it), deleted ticket or not;
  // true when a row changed. Price, payments, start and links stay.
  bool updateTicket(const TicketFormModelUpdate& form) const;

  // Marks the ticket deleted; true when a row changed. Its links, ledger rows
  // and visits stay, and nothing is refunded.
  bool softDelete(const std::string& ticketId) const;

  // The ticket, deleted or not, or none; again after every change.
  [[nodiscard]] Stream<std::optional<TicketModel>> watchTicket(std::string ticketId) const;
  // The ticket's students in the order they were linked (the payer first),
  // deleted students and links included; no referrer, phones or balances.
  [[nodiscard]] Stream<std::vector<StudentModel>> watchTicketStudents(std::string ticketId) const;
  // The classes with live visits on the ticket, newest class first, each
  // with its visitors in the order their visits were written.
  [[nodiscard]] Stream<std::vector<TicketAttendedClass>> watchTicketAttendedClasses(std::string ticketId) const;

 private:
  void insertTicket(const std::string& ticketId, const TicketFormModelCreate& form,
                    const TicketPaymentCalculation& split, DateTime now) const;
  void linkStudentsToTicket(const std::string& ticketId, const std::vector<std::string>& studentIds,
                            DateTime now) const;
  void processPayerTransactions(const std::string& payerId, const std::string& ticketId,
                                const TicketFormModelCreate& form, const TicketPaymentCalculation& split,
                                DateTime now) const;
  void processReferralBonus(const std::string& payerId, const std::string& ticketId, std::int64_t moneyDue,
                            DateTime now) const;

  std::shared_ptr<TenantDatabase> db_;
  IdGenerator newId_;
  Clock now_;
};

// A new repository on the open organization's database. Raises
// StateError(kTenantDatabaseNotInitializedMessage) while none is loaded.
extern const Provider<std::shared_ptr<TicketsRepository>> ticketsRepositoryProvider;

}  // namespace klemvora
