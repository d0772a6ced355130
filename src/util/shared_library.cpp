/*
 * Thin wrappers over the dynamic loader that turn a failed load into an Err.
 */
#include "util/shared_library.h"

#include <dlfcn.h>

namespace morvane {

Result<void*> open_shared_library(const std::string& soname) {
  if (soname.empty() || soname.find('/') != std::string::npos) {
    return err("not a library name: \"" + soname + "\"");
  }
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = ::dlerror();
    return err(why ? why : soname + ": cannot be loaded");
  }
  return handle;
}

void close_shared_library(void* handle) {
  if (handle) ::dlclose(handle);
}

void* library_symbol(void* handle, const char* name) {
  return ::dlsym(handle, name);
}

}  // namespace morvane
