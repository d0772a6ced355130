/*
 * Opens libcurl at run time and fills a table of function pointers from it. load opens the
 * library, resolves each name and then runs the global set-up, and a failure at any step ends it
 * with an error. curl_library keeps the outcome in a function-local static, so the process makes
 * one attempt and later callers share its result.
 */
#include "util/curl_library.h"

#include "util/log.h"
#include "util/shared_library.h"

#ifndef MORVANE_CURL_SONAME
#error "the build names the libcurl soname to load (src/CMakeLists.txt)"
#endif

namespace morvane {

std::string built_curl_soname() {
  return MORVANE_CURL_SONAME;
}

// Leaves load with an error when the name is missing. The # operator quotes the argument
// unexpanded, so names that curl's header also defines as macros still give the plain symbol name.
#define MORVANE_RESOLVE(field, name) \
  if (!resolve_function(lib->handle_, #name, lib->field)) return err(soname + " lacks " #name)

Result<std::unique_ptr<CurlLibrary>> CurlLibrary::load(const std::string& soname) {
  Result<void*> handle = open_shared_library(soname);
  if (!handle) return err(handle.error());
  std::unique_ptr<CurlLibrary> lib(new CurlLibrary());
  // From here on `lib` owns the handle, and each early return below releases it through the
  // destructor.
  lib->handle_ = *handle;
  decltype(&::curl_global_init) global_init = nullptr;
  if (!resolve_function(lib->handle_, "curl_global_init", global_init)) {
    return err(soname + " lacks curl_global_init");
  }
  MORVANE_RESOLVE(easy_init, curl_easy_init);
  MORVANE_RESOLVE(easy_cleanup, curl_easy_cleanup);
  MORVANE_RESOLVE(easy_setopt, curl_easy_setopt);
  MORVANE_RESOLVE(easy_perform, curl_easy_perform);
  MORVANE_RESOLVE(easy_getinfo, curl_easy_getinfo);
  MORVANE_RESOLVE(easy_strerror, curl_easy_strerror);
  MORVANE_RESOLVE(slist_append, curl_slist_append);
  MORVANE_RESOLVE(slist_free_all, curl_slist_free_all);
  MORVANE_RESOLVE(url, curl_url);
  MORVANE_RESOLVE(url_cleanup, curl_url_cleanup);
  MORVANE_RESOLVE(url_set, curl_url_set);
  MORVANE_RESOLVE(url_get, curl_url_get);
  MORVANE_RESOLVE(free_text, curl_free);
  // Runs after the table is filled because the error text needs easy_strerror.
  if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return err("libcurl's set-up failed: " + std::string(lib->easy_strerror(rc)));
  }
  return lib;
}

#undef MORVANE_RESOLVE

CurlLibrary::~CurlLibrary() {
  close_shared_library(handle_);
}

Result<const CurlLibrary*> curl_library() {
  static const Result<std::unique_ptr<CurlLibrary>> loaded = [] {
    Result<std::unique_ptr<CurlLibrary>> lib = CurlLibrary::load(built_curl_soname());
    if (!lib) log_line("http: cannot load libcurl: " + lib.error());
    return lib;
  }();
  if (!loaded) return err("cannot load libcurl: " + loaded.error());
  return static_cast<const CurlLibrary*>(loaded->get());
}

}  // namespace morvane
