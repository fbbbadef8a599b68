#pragma once

// A shared library opened on first use instead of linked. Loading a library
// at start-up costs the loader's time and the library's pages before the first
// window shows; one that only a later action needs (a network fetch, a backup)
// is opened when that action first runs, and its functions are looked up by
// name into a table of pointers typed from its own header.

#include <string>

typedef struct _GModule GModule;

namespace klemvora {

// Opens the library by its soname and keeps it open for the rest of the
// process. Not thread-safe by itself: build the table once, in a function-local
// static, so the first caller loads it and the others wait.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* soname);

  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Points `function` at the library's function `name`, or leaves it and
  // records the failure.
  template <class Function>
  void find(const char* name, Function*& function) {
    if (void* symbol = lookUp(name); symbol != nullptr) function = reinterpret_cast<Function*>(symbol);
  }

  // Empty while the library opened and had every name looked up so far;
  // otherwise the first thing that was missing, for an error message.
  [[nodiscard]] const std::string& failure() const noexcept { return failure_; }

 private:
  void* lookUp(const char* name);

  std::string soname_;
  GModule* module_ = nullptr;
  std::string failure_;
};

// A library's table of functions, or why it cannot be had.
template <class Table>
struct LibraryTable {
  Table table{};
  // Empty when the library opened and had every name the table asked for.
  std::string failure;
};

// Opens `soname` and fills a `Table` through `fill(library, table)`. Meant to
// initialise a function-local static, so the first caller loads the library
// and the others wait for it.
template <class Table, class Fill>
LibraryTable<Table> loadTable(const char* soname, Fill fill) {
  LoadedLibrary library(soname);
  LibraryTable<Table> result;
  fill(library, result.table);
  result.failure = library.failure();
  return result;
}

}  // namespace klemvora
