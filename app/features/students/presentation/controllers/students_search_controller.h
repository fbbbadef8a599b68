#pragma once

// The search behind the student pickers: a query runs only after a pause in
// typing, over the student repository's search.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/students/domain/student_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

struct StudentsSearchState {
  bool isLoading = false;
  bool hasError = false;
  std::vector<StudentModel> results{};
  // The trimmed search text.
  std::string query{};

  struct Changes {
    std::optional<bool> hasError{};
    std::optional<std::vector<StudentModel>> results{};
    std::optional<std::string> query{};
  };
  [[nodiscard]] StudentsSearchState copyWith(bool loading) const {
    StudentsSearchState next = *this;
    next.isLoading = loading;
    return next;
  }
  [[nodiscard]] StudentsSearchState copyWith(bool loading, Changes changes) const {
    StudentsSearchState next = *this;
    next.isLoading = loading;
    if (changes.hasError) next.hasError = *changes.hasError;
    if (changes.results) next.results = std::move(*changes.results);
    if (changes.query) next.query = std::move(*changes.query);
    return next;
  }
};

class StudentsSearchController : public Notifier<StudentsSearchState> {
 public:
  // Runs `callback` once after `delay` on the main loop, unless the returned
  // subscription ends first.
  using Delay = std::function<Subscription(std::chrono::milliseconds delay, std::function<void()> callback)>;

  static constexpr std::chrono::milliseconds kPause{350};

  // The main loop's timer unless a test gives its own.
  explicit StudentsSearchController(Delay delay = {});

  StudentsSearchState build(Ref& ref) override;

  // Starts the search again: a blank query empties the state at once;
  // anything else shows loading (the earlier results stay) and runs after
  // kPause without a further call. Results never hold an excluded id.
  void search(std::string_view query, std::vector<std::string> excludedIds, bool withBalances);
  // Cancels a pending search and empties the state.
  void clear();

 private:
  void run(const std::string& query, const std::vector<std::string>& excludedIds, bool withBalances);

  Delay delay_;
  // The pending search; ends with the controller.
  Subscription timer_;
};

// One per open picker: each opening starts empty, closing disposes it and
// its pending search.
extern const NotifierProvider<StudentsSearchController> studentsSearchControllerProvider;

}  // namespace klemvora
