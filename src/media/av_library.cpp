/*
 * Opens the FFmpeg libraries at run time and fills a table of function pointers from them. A load
 * goes through three steps: open the libraries, compare their major versions with the headers,
 * resolve the functions; the first step that fails ends it with a text for the user. av_library()
 * runs this once and hands the same result to every caller.
 */
#include "media/av_library.h"

#include "util/i18n.h"
#include "util/log.h"
#include "util/shared_library.h"

#ifndef MORVANE_AVUTIL_SONAME
#error "the build names the FFmpeg sonames to load (cmake/ffmpeg.cmake)"
#endif

namespace morvane {

namespace {

// The major version of a library's `<lib>_version()` value (major << 16 | minor << 8 | micro).
unsigned loaded_major(void* library, const char* version_function) {
  using Version = unsigned (*)();
  Version version = nullptr;
  // The major sits above the low 16 bits: 60 << 16 | 3 << 8 | 100 gives 60. A library without the
  // function gives 0, which the version check in load turns into an error.
  return resolve_function(library, version_function, version) ? version() >> 16 : 0;
}

}  // namespace

AvSonames built_av_sonames() {
  return {MORVANE_AVUTIL_SONAME, MORVANE_AVCODEC_SONAME, MORVANE_AVFORMAT_SONAME};
}

// The name serves both as the symbol to look up and as the member to fill. A failure does not stop
// the later lookups, so the last function not found is the one reported.
#define MORVANE_RESOLVE(handle, name) \
  if (!resolve_function(handle, #name, name)) missing = #name

Result<std::unique_ptr<AvLibrary>> AvLibrary::load(const AvSonames& names) {
  // Owned from the start, so an early return below runs the destructor on the handles opened so
  // far. The constructor is private, which rules out std::make_unique.
  std::unique_ptr<AvLibrary> lib(new AvLibrary());
  for (auto [slot, soname] :
       {std::pair{&lib->util_, &names.util}, std::pair{&lib->codec_, &names.codec},
        std::pair{&lib->format_, &names.format}}) {
    Result<void*> handle = open_shared_library(*soname);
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
  // The reverse of the load order: libavformat uses libavcodec, and both use libavutil.
  for (void* handle : {format_, codec_, util_}) close_shared_library(handle);
}

Result<const AvLibrary*> av_library() {
  // C++ initialises a local static once and makes other threads wait meanwhile, so a failure is
  // also logged only once.
  static const Result<std::unique_ptr<AvLibrary>> loaded = [] {
    Result<std::unique_ptr<AvLibrary>> lib = AvLibrary::load(built_av_sonames());
    if (!lib) log_line("decode: " + lib.error());
    return lib;
  }();
  if (!loaded) return err(loaded.error());
  // The static keeps ownership; callers must not delete the pointer.
  return static_cast<const AvLibrary*>(loaded->get());
}

}  // namespace morvane
