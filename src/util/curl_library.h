// libcurl, opened with dlopen on the first HTTP request instead of being linked: with the TLS,
// Kerberos, LDAP and SSH libraries it brings along it is about a third of the libraries a start
// would map, and a start makes no request before its address is out. Only http_client calls it,
// through the function table below (named without the "curl_" prefix: the header makes
// `curl_easy_setopt` and `curl_easy_getinfo` macros).
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "util/result.h"

namespace morvane {

// The soname of the libcurl the program was built against.
std::string built_curl_soname();

class CurlLibrary {
 public:
  // Loads the library, resolves the table and runs libcurl's global set-up; the error says what
  // was missing.
  static Result<std::unique_ptr<CurlLibrary>> load(const std::string& soname);
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;
  ~CurlLibrary();

  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_free) free_text = nullptr;

 private:
  CurlLibrary() = default;
  void* handle_ = nullptr;
};

// The library the program was built against, loaded on the first call and kept for the life of
// the process (a loaded library is process-wide anyway); a failure is remembered too. Safe from
// any thread.
Result<const CurlLibrary*> curl_library();

}  // namespace morvane
