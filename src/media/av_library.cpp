#include "media/av_library.h"

#include <dlfcn.h>

#include "util/i18n.h"
#include "util/log.h"

#ifndef MORVANE_AVUTIL_SONAME
#error "the build names the FFmpeg sonames to load (cmake/ffmpeg.cmake)"
#endif

namespace morvane {

namespace {

// Opens one library by its soname. A name with a folder in it is refused: the libraries are
// found only where the program's own are, never through a path relative to the working folder.
Result<void*> open_library(const std::string& soname) {
  if (soname.empty() || soname.find('/') != std::string::npos) {
    return err("not a library name: \"" + soname + "\"");
  }
  // Every symbol bound now, so a broken library fails here rather than in the middle of a
  // decode; kept mapped once loaded, as codec libraries it pulls in may not unload cleanly.
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = ::dlerror();
    return err(why ? why : soname + ": cannot be loaded");
  }
  return handle;
}

// Resolves one function of the library into `slot`; false when the library lacks it.
template <class F>
bool resolve(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(library, name));
  return slot != nullptr;
}

// The major version of a library's `<lib>_version()` value (major << 16 | minor << 8 | micro).
unsigned loaded_major(void* library, const char* version_function) {
  using Version = unsigned (*)();
  auto version = reinterpret_cast<Version>(::dlsym(library, version_function));
  return version ? version() >> 16 : 0;
}

}  // namespace

AvSonames built_av_sonames() {
  return {MORVANE_AVUTIL_SONAME, MORVANE_AVCODEC_SONAME, MORVANE_AVFORMAT_SONAME};
}

#define MORVANE_RESOLVE(handle, name) \
  if (!resolve(handle, #name, name)) missing = #name

Result<std::unique_ptr<AvLibrary>> AvLibrary::load(const AvSonames& names) {
  std::unique_ptr<AvLibrary> lib(new AvLibrary());
  for (auto [slot, soname] :
       {std::pair{&lib->util_, &names.util}, std::pair{&lib->codec_, &names.codec},
        std::pair{&lib->format_, &names.format}}) {
    Result<void*> handle = open_library(*soname);
    if (!handle) return err(t_format(kAvLibrariesMissing, {handle.error()}));
    *slot = *handle;
  }
  if (loaded_major(lib->util_, "avutil_version") != LIBAVUTIL_VERSION_MAJOR ||
      loaded_major(lib->codec_, "avcodec_version") != LIBAVCODEC_VERSION_MAJOR ||
      loaded_major(lib->format_, "avformat_version") != LIBAVFORMAT_VERSION_MAJOR) {
    return err(t_format(kAvLibrariesMissing, {"a version the program was not built for"}));
  }
  if (const char* missing = lib->resolve_functions()) {
    return err(t_format(kAvLibrariesMissing, {std::string("no ") + missing}));
  }
  return lib;
}

const char* AvLibrary::resolve_functions() {
  const char* missing = nullptr;
  MORVANE_RESOLVE(util_, av_strerror);
  MORVANE_RESOLVE(util_, av_dict_set);
  MORVANE_RESOLVE(util_, av_dict_free);
  MORVANE_RESOLVE(util_, av_frame_alloc);
  MORVANE_RESOLVE(util_, av_frame_free);
  MORVANE_RESOLVE(util_, av_frame_unref);
  MORVANE_RESOLVE(util_, av_sample_fmt_is_planar);
  MORVANE_RESOLVE(util_, av_get_packed_sample_fmt);
  MORVANE_RESOLVE(codec_, avcodec_find_decoder);
  MORVANE_RESOLVE(codec_, avcodec_alloc_context3);
  MORVANE_RESOLVE(codec_, avcodec_free_context);
  MORVANE_RESOLVE(codec_, avcodec_parameters_to_context);
  MORVANE_RESOLVE(codec_, avcodec_open2);
  MORVANE_RESOLVE(codec_, avcodec_send_packet);
  MORVANE_RESOLVE(codec_, avcodec_receive_frame);
  MORVANE_RESOLVE(codec_, av_packet_alloc);
  MORVANE_RESOLVE(codec_, av_packet_free);
  MORVANE_RESOLVE(codec_, av_packet_unref);
  MORVANE_RESOLVE(format_, avformat_open_input);
  MORVANE_RESOLVE(format_, avformat_find_stream_info);
  MORVANE_RESOLVE(format_, avformat_close_input);
  MORVANE_RESOLVE(format_, av_read_frame);
  return missing;
}

#undef MORVANE_RESOLVE

AvLibrary::~AvLibrary() {
  for (void* handle : {format_, codec_, util_}) {
    if (handle) ::dlclose(handle);
  }
}

Result<const AvLibrary*> av_library() {
  static const Result<std::unique_ptr<AvLibrary>> loaded = [] {
    Result<std::unique_ptr<AvLibrary>> lib = AvLibrary::load(built_av_sonames());
    if (!lib) log_line("decode: " + lib.error());
    return lib;
  }();
  if (!loaded) return err(loaded.error());
  return static_cast<const AvLibrary*>(loaded->get());
}

}  // namespace morvane
