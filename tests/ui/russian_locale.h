#pragma once

// The locale the application sets for itself at start (Russian texts and
// dates, numbers with a dot), for screen tests that show the toolkit's own
// texts (the calendar's month and day names); the earlier one comes back
// when the guard goes.

#include <glib.h>

#include <clocale>
#include <string>

namespace klemvora::testing {

class RussianLocale {
 public:
  RussianLocale() {
    const char* language = g_getenv("LANGUAGE");
    if (language != nullptr) language_ = language;
    hadLanguage_ = language != nullptr;
    if (const char* all = std::setlocale(LC_ALL, nullptr)) locale_ = all;
    g_setenv("LANGUAGE", "ru_RU:ru", TRUE);
    std::setlocale(LC_ALL, "ru_RU.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
  }
  ~RussianLocale() {
    std::setlocale(LC_ALL, locale_.c_str());
    if (hadLanguage_) {
      g_setenv("LANGUAGE", language_.c_str(), TRUE);
    } else {
      g_unsetenv("LANGUAGE");
    }
  }
  RussianLocale(const RussianLocale&) = delete;
  RussianLocale& operator=(const RussianLocale&) = delete;

 private:
  std::string locale_ = "C";
  std::string language_;
  bool hadLanguage_ = false;
};

}  // namespace klemvora::testing
