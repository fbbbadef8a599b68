#include "platform/loaded_library.h"

#include <gmodule.h>

#include "platform/str_cat.h"

namespace klemvora {

LoadedLibrary::LoadedLibrary(const char* soname) : soname_(soname) {
  // Local binding: its names stay out of the way of every other library's.
  module_ = g_module_open(soname, G_MODULE_BIND_LOCAL);
  if (module_ == nullptr) {
    failure_ = strCat(soname_, " cannot be loaded: ", g_module_error());
  } else {
    g_module_make_resident(module_);
  }
}

void* LoadedLibrary::lookUp(const char* name) {
  if (module_ == nullptr) return nullptr;
  gpointer symbol = nullptr;
  if (!g_module_symbol(module_, name, &symbol) || symbol == nullptr) {
    if (failure_.empty()) failure_ = strCat(soname_, " has no ", name);
    return nullptr;
  }
  return symbol;
}

}  // namespace klemvora
