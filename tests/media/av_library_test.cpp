/*
 * Checks that FFmpeg's libraries load at run time by name and that a failed load returns a
 * readable error. The names the program was built with must give usable functions and one shared
 * instance. Then one name at a time is replaced, and the error must carry both the translated
 * sentence and the specific reason.
 */
#include "media/av_library.h"

#include <gtest/gtest.h>

#include "util/i18n.h"

namespace morvane {
namespace {

TEST(AvLibraryLoad, TheBuiltLibrariesLoadByBareSonameWithEveryFunction) {
  AvSonames names = built_av_sonames();
  // A slash would make the dynamic loader take the name as a path and skip its library search.
  for (const std::string& soname : {names.util, names.codec, names.format}) {
    EXPECT_EQ(soname.find('/'), std::string::npos) << soname;
    EXPECT_NE(soname.find(".so."), std::string::npos) << soname;
  }
  Result<std::unique_ptr<AvLibrary>> lib = AvLibrary::load(names);
  ASSERT_TRUE(lib) << lib.error();
  // Calling through the table shows that the function works, not just that its pointer was filled
  // in.
  EXPECT_NE((*lib)->avcodec_find_decoder(AV_CODEC_ID_FLAC), nullptr);
  EXPECT_NE((*lib)->av_read_frame, nullptr);
  Result<const AvLibrary*> shared = av_library();
  ASSERT_TRUE(shared) << shared.error();
  EXPECT_EQ(*shared, *av_library());  // loaded once
}

TEST(AvLibraryLoad, AWrongLibraryGivesTheUserTextWithTheReason) {
  InterfaceLanguage language("ru");
  const AvSonames built = built_av_sonames();
  struct Case {
    AvSonames names;
    std::string reason;
  };
  // The first name cannot be loaded, the second is a real library but not the codec one, and the
  // last two are refused as names.
  const Case cases[] = {
      {{built.util, built.codec, "libavformat.so.1"}, "libavformat.so.1"},
      {{built.util, "libz.so.1", built.format}, "a version the program was not built for"},
      {{"./" + built.util, built.codec, built.format}, "not a library name: \"./"},
      {{built.util, built.codec, ""}, "not a library name: \"\""},
  };
  for (const Case& c : cases) {
    Result<std::unique_ptr<AvLibrary>> lib = AvLibrary::load(c.names);
    ASSERT_FALSE(lib) << c.reason;
    EXPECT_TRUE(
        lib.error().starts_with("Библиотеки FFmpeg для чтения медиафайлов не загрузились ("))
        << lib.error();
    EXPECT_NE(lib.error().find(c.reason), std::string::npos) << lib.error();
  }
  language.set("en");
  // Loads again because the error text is made in the language set at the time of the load.
  Result<std::unique_ptr<AvLibrary>> lib = AvLibrary::load(cases[0].names);
  ASSERT_FALSE(lib);
  EXPECT_TRUE(
      lib.error().starts_with("FFmpeg’s libraries for reading media files could not be "
                              "loaded (libavformat.so.1"))
      << lib.error();
}

}  // namespace
}  // namespace morvane
