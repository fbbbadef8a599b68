/*
 * Runs a student search after a pause in typing. search() stores the trimmed query, shows loading
 * and starts a delay; when that ends, run() asks the repository and publishes the rows or an
 * error. The pending delay in timer_ is cancelled by build(), search() and clear(), so of several
 * quick queries the last one runs. By default the delay is a GLib timeout wrapped in a
 * Subscription.
 */
#include "features/students/presentation/controllers/students_search_controller.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "core/utils/text.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/students/data/student_repository.h"

namespace klemvora {
namespace {

Subscription mainLoopDelay(std::chrono::milliseconds delay, std::function<void()> callback) {
  // Emptied when it runs or is cancelled; the source owns one reference.
  auto pending = std::make_shared<std::function<void()>>(std::move(callback));
  using Holder = std::shared_ptr<std::function<void()>>;
  // The full variant takes a destroy function, which frees the heap holder whether the timeout
  // fires or is removed early.
  const guint id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        Holder& held = *static_cast<Holder*>(data);
        // Taken out first: the callback may end the subscription that owns it.
        if (auto run = std::exchange(*held, nullptr)) run();
        return G_SOURCE_REMOVE;
      },
      new Holder(pending), [](gpointer data) { delete static_cast<Holder*>(data); });
  return Subscription([pending, id] {
    // Once the callback has been taken out, the source ends by itself, and its id must not be
    // removed again.
    if (*pending) {
      *pending = nullptr;
      g_source_remove(id);
    }
  });
}

}  // namespace

StudentsSearchController::StudentsSearchController(Delay delay)
    : delay_(delay ? std::move(delay) : Delay(mainLoopDelay)) {}

StudentsSearchState StudentsSearchController::build(Ref&) {
  // A search pending from before a rebuild must not write into the fresh state.
  timer_.cancel();
  return {};
}

void StudentsSearchController::search(std::string_view query, std::vector<std::string> excludedIds,
                                      bool withBalances) {
  timer_.cancel();
  // Owned text, because the view need not outlive this call while the delayed search does.
  std::string trimmed(text::trim(query));
  if (trimmed.empty()) {
    setState({});
    return;
  }
  // Clears an earlier error here, so run() need not do so on success. The query is copied before
  // the closure below moves it away.
  setState(state().copyWith(true, {.hasError = false, .query = trimmed}));
  timer_ = delay_(kPause, [this, trimmed = std::move(trimmed), excludedIds = std::move(excludedIds), withBalances] {
    run(trimmed, excludedIds, withBalances);
  });
}

void StudentsSearchController::clear() {
  timer_.cancel();
  setState({});
}

void StudentsSearchController::run(const std::string& query, const std::vector<std::string>& excludedIds,
                                   bool withBalances) {
  // The repository of the moment: none while no organization is open.
  const std::shared_ptr<StudentRepository> repository = ref().read(studentRepositoryProvider);
  if (!repository) {
    setState(state().copyWith(false));
    return;
  }
  try {
    std::vector<StudentModel> results = repository->searchStudents(query, excludedIds, withBalances);
    // Enforces the exclusion on whatever rows the repository returned.
    std::erase_if(results, [&](const StudentModel& s) { return std::ranges::find(excludedIds, s.id) != excludedIds.end(); });
    setState(state().copyWith(false, {.results = std::move(results)}));
  } catch (...) {
    g_debug("student search failed: %s", describeError(std::current_exception()).c_str());
    // The earlier results stay in the state beside the error flag.
    setState(state().copyWith(false, {.hasError = true}));
  }
}

const NotifierProvider<StudentsSearchController> studentsSearchControllerProvider{
    "studentsSearchControllerProvider", [] { return std::make_unique<StudentsSearchController>(); },
    tenantScopedOptions()};

}  // namespace klemvora
