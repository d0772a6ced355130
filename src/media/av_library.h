// FFmpeg's libraries (libavutil, libavcodec, libavformat), loaded with dlopen the first time a
// file is decoded rather than linked into the program: a start that decodes nothing maps none of
// them, nor the many codec libraries they bring along. Only decode.cpp calls them, through the
// function table below; the headers give the types.
#pragma once

#include <memory>
#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "util/result.h"

namespace morvane {

// The user-facing text (through t) when the libraries cannot be loaded; "{}" is the loader's
// reason.
inline constexpr std::string_view kAvLibrariesMissing =
    "Библиотеки FFmpeg для чтения медиафайлов не загрузились ({}). Переустановите Morvane или "
    "установите ffmpeg";

// The sonames to load, each a bare file name looked up the way the dynamic loader looks up the
// program's own libraries (its run path, the system's folders), never in the working folder.
struct AvSonames {
  std::string util;
  std::string codec;
  std::string format;
};
// The sonames of the libraries the program was built against.
AvSonames built_av_sonames();

// The loaded libraries and every function decoding calls, all resolved when loaded.
class AvLibrary {
 public:
  // Loads the three libraries and resolves the table; the error (a text for the user) says what
  // was missing. The libraries' major versions must be the ones the headers describe, since
  // decoding reads their structures directly.
  static Result<std::unique_ptr<AvLibrary>> load(const AvSonames& names);
  AvLibrary(const AvLibrary&) = delete;
  AvLibrary& operator=(const AvLibrary&) = delete;
  ~AvLibrary();

  // libavutil
  decltype(&::av_strerror) av_strerror = nullptr;
  decltype(&::av_dict_set) av_dict_set = nullptr;
  decltype(&::av_dict_free) av_dict_free = nullptr;
  decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
  decltype(&::av_frame_free) av_frame_free = nullptr;
  decltype(&::av_frame_unref) av_frame_unref = nullptr;
  decltype(&::av_sample_fmt_is_planar) av_sample_fmt_is_planar = nullptr;
  decltype(&::av_get_packed_sample_fmt) av_get_packed_sample_fmt = nullptr;
  // libavcodec
  decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  // libavformat
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;

 private:
  AvLibrary() = default;
  // Fills the table from the open libraries; the name of a function none has, else null.
  const char* resolve_functions();
  void* util_ = nullptr;
  void* codec_ = nullptr;
  void* format_ = nullptr;
};

// The libraries the program was built against, loaded on the first call and kept for the life
// of the process (a loaded library is process-wide anyway); a failure is remembered too, so the
// loader runs once. Safe from any thread.
Result<const AvLibrary*> av_library();

}  // namespace morvane
