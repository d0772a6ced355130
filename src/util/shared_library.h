// Opening a shared library that the program loads on first use instead of linking it.
#pragma once

#include <string>

#include "util/result.h"

namespace morvane {

// Opens a library by its soname, a bare file name looked up the way the dynamic loader looks up
// the program's own libraries (its run path, the system's folders): a name with a folder in it is
// refused, so nothing is ever loaded through a path relative to the working folder. Every symbol
// is bound now, so a broken library fails here rather than in the middle of a run, and the
// library stays mapped once loaded (the libraries it pulls in may not unload cleanly). The error
// is the loader's reason.
Result<void*> open_shared_library(const std::string& soname);
void close_shared_library(void* handle);

// The address of `name` in the library; null when it lacks it.
void* library_symbol(void* handle, const char* name);

// Resolves one function of the library into `slot`; false when the library lacks it.
template <class F>
bool resolve_function(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(library_symbol(handle, name));
  return slot != nullptr;
}

}  // namespace morvane
