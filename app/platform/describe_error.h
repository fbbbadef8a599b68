#pragma once

#include <exception>
#include <string>

namespace klemvora {

// The text of an exception, for the debug log and for error values shown to
// the user. `unknown` stands for what is not a std::exception.
inline std::string describeError(const std::exception_ptr& error, const char* unknown = "unknown error") {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return unknown;
  }
}

}  // namespace klemvora
