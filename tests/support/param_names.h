#pragma once

// Names for the cases of parameterized suites, so `ctest -N` and failure
// lines show a word instead of a case's raw bytes or a heap address.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace klemvora::testing {

// A test name may hold letters, digits and '_' only: anything else becomes '_'.
[[nodiscard]] inline std::string testNameOf(std::string_view text) {
  std::string name(text);
  for (char& ch : name) {
    const bool word = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!word) ch = '_';
  }
  return name.empty() ? std::string("Empty") : name;
}

// For a table of cases that each carry a `name`.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return testNameOf(info.param.name);
  }
};

// For a suite run once per time zone (or any other plain text parameter).
struct TextName {
  template <class Text>
  std::string operator()(const ::testing::TestParamInfo<Text>& info) const {
    return testNameOf(info.param);
  }
};

}  // namespace klemvora::testing
