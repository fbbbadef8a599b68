#pragma once

#include <optional>
#include <string>

#include "platform/providers/providers.h"

namespace klemvora {

// The id of the record whose detail a list page shows beside its list; none
// at first. Each list page has its own provider of it.
class SelectedRecordId : public Notifier<std::optional<std::string>> {
 public:
  std::optional<std::string> build(Ref&) override { return std::nullopt; }
  void set(std::optional<std::string> recordId) { setState(std::move(recordId)); }
};

}  // namespace klemvora
