/*
 * Opens real shared libraries by soname and checks the handles, symbol lookups and error texts.
 * The tests need libz.so.1 and libcurl to be installed, and expect libcurl.so.0 to be absent.
 */
#include <gtest/gtest.h>

#include "util/curl_library.h"
#include "util/shared_library.h"

namespace morvane {
namespace {

TEST(LoadedLibraries, OnlyABareSonameIsOpenedAndAMissingOneSaysWhy) {
  struct Case {
    std::string soname;
    std::string reason;
  };
  const Case cases[] = {
      {"libmorvane-none.so.1", "libmorvane-none.so.1: cannot open shared object file"},
      {"./libz.so.1", "not a library name: \"./libz.so.1\""},
      {"/usr/lib/libz.so.1", "not a library name"},
      {"", "not a library name: \"\""},
  };
  for (const Case& c : cases) {
    Result<void*> handle = open_shared_library(c.soname);
    ASSERT_FALSE(handle) << c.soname;
    // Only part of the message is compared, which leaves room for further detail around the
    // expected reason.
    EXPECT_NE(handle.error().find(c.reason), std::string::npos) << handle.error();
  }
  Result<void*> zlib = open_shared_library("libz.so.1");
  ASSERT_TRUE(zlib) << zlib.error();
  EXPECT_NE(library_symbol(*zlib, "zlibVersion"), nullptr);
  // A symbol the library lacks comes back as null, with no error text.
  EXPECT_EQ(library_symbol(*zlib, "curl_easy_init"), nullptr);
  close_shared_library(*zlib);
}

TEST(LoadedLibraries, LibcurlLoadsByTheBuiltSonameAndAnotherLibraryIsRefused) {
  std::string soname = built_curl_soname();
  EXPECT_TRUE(soname.starts_with("libcurl")) << soname;
  // load() hands the caller an instance of its own, whereas curl_library() returns the same
  // pointer on both calls below.
  Result<std::unique_ptr<CurlLibrary>> curl = CurlLibrary::load(soname);
  ASSERT_TRUE(curl) << curl.error();
  EXPECT_STREQ((*curl)->easy_strerror(CURLE_OK), "No error");
  Result<const CurlLibrary*> shared = curl_library();
  ASSERT_TRUE(shared) << shared.error();
  EXPECT_EQ(*shared, *curl_library());  // loaded once

  // zlib opens without trouble but has no curl functions, so the load fails on a symbol and the
  // error names it.
  Result<std::unique_ptr<CurlLibrary>> zlib = CurlLibrary::load("libz.so.1");
  ASSERT_FALSE(zlib);
  EXPECT_EQ(zlib.error(), "libz.so.1 lacks curl_global_init");
  Result<std::unique_ptr<CurlLibrary>> missing = CurlLibrary::load("libcurl.so.0");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("libcurl.so.0"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace morvane
