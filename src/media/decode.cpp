/*
 * Turns a media file into mono float samples at 16 kHz, trying FFmpeg's libraries in this process
 * first and the ffmpeg program second. The path is first checked to be a regular file and held
 * open; then packets go to the codec, decoded frames to a gatherer that mixes the channels and
 * resamples in blocks, and the blocks are joined into one vector. A library failure is logged
 * rather than returned when the program can be tried, and a library run that gives no samples is
 * retried the same way. Helpers at the end locate the tools and wrap decoding for other
 * subsystems.
 */
#include "media/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "media/av_library.h"
#include "media/media_state.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/resample.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoSound = "В файле нет звука";
// The braces are filled by t_format, here with the file's extension in capitals.
constexpr std::string_view kFormatUnreadable =
    "Формат {} пока не читается. Перегоните файл в MP4, M4A или MP3 (или установите ffmpeg)";
constexpr std::string_view kFfmpegFailed = "ffmpeg не смог прочитать файл: {}";
constexpr std::string_view kFfmpegNotStarted = "ffmpeg не запустился";
constexpr std::string_view kNotRegular =
    "Это не обычный файл (канал или устройство): его нельзя прочитать";
// A block at 48000 Hz is 480000 floats, about 1.9 MB, so the source-rate samples of a long
// recording are not all held at once.
constexpr int kGatherSeconds = 10;

// The containers and codecs the libraries are trusted with; the rest is ffmpeg's.
constexpr std::array<std::string_view, 8> kContainers = {
    "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "ogg", "wav", "aiff", "aac", "mp3", "flac"};

bool known_codec(AVCodecID id) {
  // This is a range test over the order of FFmpeg's codec ids, so it depends on where the enum
  // places the PCM and ADPCM groups.
  if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_AMR_NB) return true;  // PCM and ADPCM
  return id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_ALAC || id == AV_CODEC_ID_FLAC ||
         id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_VORBIS;
}

std::string av_text(const AvLibrary& av, int code) {
  // The buffer starts zeroed and is passed with its size, so the text converted below ends at a
  // zero byte.
  std::array<char, AV_ERROR_MAX_STRING_SIZE> buf{};
  av.av_strerror(code, buf.data(), buf.size());
  return buf.data();
}

// The FFmpeg functions are reached through the loaded library object, so the deleters carry a
// pointer to it. FFmpeg's free functions take the address of the pointer and set it to null; here
// that is the parameter's own copy, which the unique_ptr does not see.
struct FormatCloser {
  const AvLibrary* av;
  void operator()(AVFormatContext* c) const { av->avformat_close_input(&c); }
};
struct CodecFreer {
  const AvLibrary* av;
  void operator()(AVCodecContext* c) const { av->avcodec_free_context(&c); }
};
struct PacketFreer {
  const AvLibrary* av;
  void operator()(AVPacket* p) const { av->av_packet_free(&p); }
};
struct FrameFreer {
  const AvLibrary* av;
  void operator()(AVFrame* f) const { av->av_frame_free(&f); }
};

// One sample of a decoded frame as a float.
float sample_at(const AvLibrary& av, const AVFrame& frame, int channel, int index, int channels) {
  auto format = static_cast<AVSampleFormat>(frame.format);
  // Planar formats keep one buffer per channel; packed ones interleave the channels in buffer 0.
  // In packed stereo, channel 1 of sample 3 is at 3 * 2 + 1 = 7, while in planar stereo it is at
  // index 3 of buffer 1.
  bool planar = av.av_sample_fmt_is_planar(format) != 0;
  const uint8_t* base = frame.extended_data[planar ? channel : 0];
  size_t at = planar ? size_t(index) : size_t(index) * size_t(channels) + size_t(channel);
  switch (av.av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned 8-bit sound has its silence at 128, so 192 becomes 0.5 and 0 becomes -1.0. The
      // signed formats below need only the division.
      return (float(base[at]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16:
      return float(reinterpret_cast<const int16_t*>(base)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
      // The division is done in double because a float cannot hold every 32-bit integer exactly.
      return float(double(reinterpret_cast<const int32_t*>(base)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
      return float(double(reinterpret_cast<const int64_t*>(base)[at]) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(base)[at];
    case AV_SAMPLE_FMT_DBL:
      return float(reinterpret_cast<const double*>(base)[at]);
    default:
      return 0.0f;
  }
}

// Gathers mono samples at the source rate and resamples them in blocks of about 10 s.
class Gatherer {
 public:
  Gatherer(const AvLibrary& av, uint32_t rate) : av_(av), rate_(rate) {}

  void add_frame(const AVFrame& frame) {
    // The frame's own channel count is used; a count of zero is raised to one so that the average
    // below does not divide by zero.
    int channels = std::max(1, frame.ch_layout.nb_channels);
    for (int i = 0; i < frame.nb_samples; ++i) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += sample_at(av_, frame, c, i, channels);
      // Averaging rather than summing keeps the mix within the range of its channels: 0.5 and -0.1
      // give 0.2.
      mono_.push_back(sum / float(channels));
    }
    // Checked once per frame, so a block may run past ten seconds by part of a frame. At 44100 Hz
    // the threshold is 441000 samples.
    if (mono_.size() >= size_t(rate_) * kGatherSeconds) flush();
  }
  void flush() {
    std::vector<float> block = resample_to_16k(mono_, rate_);
    out_.insert(out_.end(), block.begin(), block.end());
    mono_.clear();
  }
  std::vector<float> take() {
    // Whatever is left below the block size must be resampled first, or the end of the recording
    // would be lost. The result is moved out, so this is the last call on a gatherer.
    flush();
    return std::move(out_);
  }

 private:
  const AvLibrary& av_;
  uint32_t rate_;
  std::vector<float> mono_;
  std::vector<float> out_;
};

// Hands every frame the decoder has ready to the gatherer; an error for a fault that is not
// about one bad packet.
Status drain_frames(const AvLibrary& av, AVCodecContext& codec, AVFrame& frame, Gatherer& gather) {
  while (true) {
    int rc = av.avcodec_receive_frame(&codec, &frame);
    // EAGAIN means the decoder wants another packet, and EOF that it has handed over its last
    // frame after the closing null packet. Both are normal ends of this loop.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
    if (rc == AVERROR_INVALIDDATA) continue;
    if (rc < 0) return err(av_text(av, rc));
    gather.add_frame(frame);
    av.av_frame_unref(&frame);
  }
}

// An opened file with the one audio stream chosen from it. Members are destroyed in reverse order,
// so the codec context goes before the format context. The rate keeps its default when the stream
// states none.
struct OpenTrack {
  std::unique_ptr<AVFormatContext, FormatCloser> format;
  std::unique_ptr<AVCodecContext, CodecFreer> codec;
  int stream = -1;
  uint32_t rate = kClipSampleRate;
};

Result<OpenTrack> open_track(const AvLibrary& av, const fs::path& path) {
  AVDictionary* options = nullptr;
  // Limits the libraries to local files, so a container that refers to other sources cannot make
  // them open a network address.
  av.av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  // "file:" keeps a name such as "concat:..." or "http://..." from being read as a protocol.
  std::string url = "file:" + fs::absolute(path).string();
  int rc = av.avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av.av_dict_free(&options);
  if (rc < 0) return err("Не удалось открыть файл: " + av_text(av, rc));
  // Ownership is taken after the open succeeded, since avformat_open_input frees the context
  // itself on failure. Each early return below then closes the file.
  OpenTrack track{.format = {raw, FormatCloser{&av}}, .codec = {nullptr, CodecFreer{&av}}};
  std::string_view container = raw->iformat->name;
  // The whole demuxer name has to match, which is why the list holds entries such as
  // "matroska,webm". The test comes before the stream probing, so an unlisted container goes no
  // further in the libraries.
  if (std::find(kContainers.begin(), kContainers.end(), container) == kContainers.end()) {
    return err("container " + std::string(container) + " is left to ffmpeg");
  }
  if ((rc = av.avformat_find_stream_info(raw, nullptr)) < 0) return err(av_text(av, rc));
  // Picks the first audio stream with a known codec, not simply the first audio stream: with video
  // at 0, AC-3 at 1 and AAC at 2 the result is 2.
  for (unsigned i = 0; i < raw->nb_streams && track.stream < 0; ++i) {
    const AVCodecParameters* par = raw->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && known_codec(par->codec_id)) track.stream = int(i);
  }
  if (track.stream < 0) return err(std::string(kNoSound));
  const AVCodecParameters* par = raw->streams[track.stream]->codecpar;
  if (par->sample_rate > 0) track.rate = uint32_t(par->sample_rate);
  const AVCodec* decoder = av.avcodec_find_decoder(par->codec_id);
  if (!decoder) return err("no decoder");
  track.codec.reset(av.avcodec_alloc_context3(decoder));
  if (!track.codec || av.avcodec_parameters_to_context(track.codec.get(), par) < 0 ||
      (rc = av.avcodec_open2(track.codec.get(), decoder, nullptr)) < 0) {
    return err("decoder: " + av_text(av, rc));
  }
  return track;
}

Result<std::vector<float>> decode_with_libraries(const AvLibrary& av, const fs::path& path,
                                                 const std::atomic<bool>& cancel) {
  Result<OpenTrack> track = open_track(av, path);
  if (!track) return err(track.error());
  Gatherer gather(av, track->rate);
  std::unique_ptr<AVPacket, PacketFreer> packet(av.av_packet_alloc(), PacketFreer{&av});
  std::unique_ptr<AVFrame, FrameFreer> frame(av.av_frame_alloc(), FrameFreer{&av});
  if (!packet || !frame) return err("out of memory");
  while (!cancel.load()) {
    int rc = av.av_read_frame(track->format.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return err(av_text(av, rc));
    if (packet->stream_index == track->stream) {
      // A damaged packet is passed over, so it costs its own piece of sound and not the whole
      // file. Other errors give up what was decoded, and the caller turns to ffmpeg.
      rc = av.avcodec_send_packet(track->codec.get(), packet.get());
      if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR(EAGAIN)) {
        return err(av_text(av, rc));
      }
    }
    // The packet is reused, so its data must be released before the next read.
    av.av_packet_unref(packet.get());
    if (Status s = drain_frames(av, *track->codec, *frame, gather); !s) return err(s.error());
  }
  if (!cancel.load()) {
    // A null packet tells the decoder that the input has ended; it then releases the frames it was
    // still holding back. After a cancel this is skipped.
    av.avcodec_send_packet(track->codec.get(), nullptr);
    if (Status s = drain_frames(av, *track->codec, *frame, gather); !s) return err(s.error());
  }
  return gather.take();
}

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

// The last line of a text without its line break; "" for an empty text.
std::string last_line(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // With one trailing break already removed, "one\ntwo\r\n" gives "two".
  size_t nl = text.rfind('\n');
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

Result<std::vector<float>> decode_with_ffmpeg(ProcessLauncher& processes, const fs::path& ffmpeg,
                                              const fs::path& path) {
  ProcessSpec spec;
  spec.program = ffmpeg.string();
  // The output options must agree with pcm16_bytes_to_f32: one channel, 16000 Hz, raw signed
  // 16-bit little-endian with no header. Samples go to standard output and messages to standard
  // error, so the two do not mix; -nostdin stops the program from reading the terminal.
  spec.args = {"-nostdin", "-loglevel", "error", "-i",  "file:" + fs::absolute(path).string(),
               "-vn",      "-ac",       "1",     "-ar", "16000",
               "-f",       "s16le",     "-"};
  Result<std::unique_ptr<ChildProcess>> child = processes.spawn(spec);
  if (!child) {
    log_line("decode: ffmpeg: " + child.error());
    return err(std::string(kFfmpegNotStarted));
  }
  ExitStatus status = (*child)->wait();
  if (!status.success()) {
    // The tool's message may quote the file name in its own bytes.
    std::string message = to_valid_utf8(last_line((*child)->output(OutputStream::Stderr)));
    return err(t_format(kFfmpegFailed, {message}));
  }
  return pcm16_bytes_to_f32((*child)->output(OutputStream::Stdout));
}

// The source file held open while the libraries read it. A pipe or a device named like a media
// file would block a reader for good (a pipe with no writer never ends), so the path is checked
// before it is opened, opened without blocking, and only a regular file is kept; the libraries
// then read that very file through the descriptor, whatever the path names meanwhile.
class SourceFile {
 public:
  SourceFile() = default;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // An error for what exists and is not a regular file. A path that cannot be opened is left to
  // the decoders, whose failure the job reports.
  Status open(const fs::path& path) {
    struct stat st {};
    // Looking at the type before opening matters because merely opening a device can have an
    // effect.
    if (::stat(path.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) return err(std::string(kNotRegular));
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return {};
    // The path may have been replaced between the first check and the open, so the descriptor
    // itself is checked again. On an error the descriptor stays in fd_ and the destructor closes
    // it.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return err(std::string(kNotRegular));
    return {};
  }

  // What the libraries open: the descriptor's name when the file is open here, else the path.
  fs::path read_path(const fs::path& path) const {
    // This name is valid only in this process and while this object lives, so the object must
    // outlast the decoding.
    return fd_ < 0 ? path : fs::path("/proc/self/fd/" + std::to_string(fd_));
  }

 private:
  int fd_ = -1;
};

}  // namespace

void set_tools_dir(MediaState& state, const fs::path& data_dir) {
  auto folder = state.tools_folder.lock();
  if (!folder->has_value()) *folder = data_dir / "bin";
}

fs::path tools_dir(MediaState& state, const fs::path& temp_dir) {
  std::optional<fs::path> folder = state.tools_folder.get();
  return folder ? *folder : temp_dir / "morvane-bin";
}

fs::path tools_dir(MediaHost& host) {
  return tools_dir(host.media_state(), host.temp_dir());
}

DecodeTools decode_tools(MediaHost& host) {
  return {*host.services().platform().processes, tools_dir(host), host.env("PATH")};
}

std::vector<float> pcm16_bytes_to_f32(std::string_view bytes) {
  std::vector<float> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    // The cast to uint8_t comes first because char may be signed: byte 0x80 would otherwise widen
    // to 0xFF80 and spoil the high half.
    auto lo = uint16_t(uint8_t(bytes[2 * i]));
    auto hi = uint16_t(uint8_t(bytes[2 * i + 1]));
    // Bytes 00 40 make 0x4000, 16384, and so 0.5; bytes 00 80 make 0x8000, which as int16_t is
    // -32768 and gives -1.0.
    out[i] = float(int16_t(uint16_t(lo | (hi << 8)))) / 32768.0f;
  }
  return out;
}

std::optional<std::string> path_extension(const fs::path& path) {
  std::string name = path.filename().string();
  size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz" and ".profile" gives none, while "clip." gives an empty string, which is
  // not the same as none.
  if (name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<fs::path> find_tool(const fs::path& tools_dir,
                                  const std::optional<std::string>& path_var,
                                  std::string_view name) {
  std::error_code ec;
  fs::path local = tools_dir / name;
  if (fs::exists(local, ec)) return local;
  if (!path_var) return std::nullopt;
  size_t from = 0;
  while (from <= path_var->size()) {
    size_t colon = path_var->find(':', from);
    std::string folder = path_var->substr(from, colon == std::string::npos ? colon : colon - from);
    // Empty entries, as in "/usr/bin::/bin", are skipped and do not mean the current folder. The
    // test is for existence alone, not for the right to execute, and errors while looking count as
    // not found.
    if (!folder.empty() && fs::exists(fs::path(folder) / name, ec)) return fs::path(folder) / name;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return std::nullopt;
}

std::optional<fs::path> find_tool(MediaHost& host, std::string_view name) {
  return find_tool(tools_dir(host), host.env("PATH"), name);
}

Result<std::vector<float>> decode_media_file(const DecodeTools& tools, const fs::path& path,
                                             const std::atomic<bool>& cancel) {
  SourceFile source;
  if (Status regular = source.open(path); !regular) return err(regular.error());
  // The libraries are loaded here, on the first decode, not at start-up.
  Result<const AvLibrary*> av = tools.libraries();
  Result<std::vector<float>> decoded =
      av ? decode_with_libraries(**av, source.read_path(path), cancel) : err(av.error());
  // Also true when the libraries could not be loaded; the two cases are told apart below by av.
  bool library_failed = !decoded;
  if (decoded && !decoded->empty()) return decoded;
  if (library_failed && av) log_line("decode: libavformat failed: " + decoded.error());
  std::optional<fs::path> ffmpeg = find_tool(tools.tools_dir, tools.search_path, "ffmpeg");
  if (!ffmpeg) {
    // Without the libraries, saying which format is unreadable would mislead.
    if (!av) return err(av.error());
    // The libraries read the file to its end without an error and found no samples, so the missing
    // sound is the accurate message.
    if (!library_failed) return err(std::string(kNoSound));
    return err(t_format(kFormatUnreadable,
                        {to_valid_utf8(upper_ascii(path_extension(path).value_or("")))}));
  }
  // The original path is passed, since a /proc/self/fd name would refer to the child's own
  // descriptors.
  return decode_with_ffmpeg(tools.processes, *ffmpeg, path);
}

Result<std::vector<float>> decode_media_file(MediaHost& host, const fs::path& path,
                                             const std::atomic<bool>& cancel) {
  return decode_media_file(decode_tools(host), path, cancel);
}

namespace {

class MediaFileDecoder final : public AudioFileDecoder {
 public:
  explicit MediaFileDecoder(MediaHostRef host) : host_(std::move(host)) {}
  Result<std::vector<float>> decode(const fs::path& path) override {
    // The interface has no way to cancel, so a flag that stays false is passed.
    const std::atomic<bool> never_cancelled{false};
    return decode_media_file(*host_, path, never_cancelled);
  }

 private:
  MediaHostRef host_;
};

}  // namespace

AudioFileDecoderRef media_file_decoder(MediaHostRef host) {
  return std::make_shared<MediaFileDecoder>(std::move(host));
}

}  // namespace morvane
