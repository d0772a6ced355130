/*
 * Lists PulseAudio sources and records from one of them over a shared PulseConnection. A query
 * starts an operation whose callbacks gather copied facts in a SourceQuery on the caller's stack
 * and signal at the end of the list. build_stream() makes a stream that is not yet connected;
 * start() connects it and waits for the outcome, after which audio arrives through on_read and a
 * lost device through on_state. The public methods take the loop lock themselves, while the query
 * helpers expect it to be held.
 */
#include "platform/linux/audio_capture.h"

#include <optional>

namespace morvane::linux_os {

namespace {

// The audio a record stream asks the server for in one block: about 20 ms, so a stop loses
// little and the level follows the voice.
constexpr pa_usec_t kFragmentUsec = 20 * PA_USEC_PER_MSEC;

// Describes a source or a sink alike, so one SourceQuery can serve both callbacks.
struct SourceFacts {
  std::string name;
  std::string description;
  pa_sample_spec spec{};
  bool monitor = false;
  std::string monitor_of_sink;  // for sinks: their monitor source; for monitors: their sink
  std::string master;           // for filter sources: the source they read
};

// The id is the server's name for the source, which later queries and the connect call use; the
// description is for display and falls back to the name.
CaptureDevice as_device(const SourceFacts& s) {
  return {s.name, s.description.empty() ? s.name : s.description};
}

struct SourceQuery {
  PulseConnection* pulse;
  std::vector<SourceFacts> found;
};

// Called once per source with eol 0, then once with eol not 0 for the end of the list or a
// failure; that last call signals the waiting thread. The strings are copied because info is valid
// only during the callback.
void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* q = static_cast<SourceQuery*>(userdata);
  if (eol == 0 && info) {
    const char* master = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE);
    q->found.push_back({info->name ? info->name : "", info->description ? info->description : "",
                        info->sample_spec, info->monitor_of_sink != PA_INVALID_INDEX,
                        info->monitor_of_sink_name ? info->monitor_of_sink_name : "",
                        master ? master : ""});
  }
  if (eol != 0) q->pulse->signal();
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* q = static_cast<SourceQuery*>(userdata);
  if (eol == 0 && info) {
    // Here the monitor_of_sink field holds the name of the sink's monitor source, the reverse of
    // what on_source puts there.
    q->found.push_back({info->name ? info->name : "", info->description ? info->description : "",
                        info->sample_spec, false,
                        info->monitor_source_name ? info->monitor_source_name : "", ""});
  }
  if (eol != 0) q->pulse->signal();
}

// Every source, or the one named; with the loop lock held.
Result<std::vector<SourceFacts>> query_sources(PulseConnection& pulse, const std::string* name) {
  Result<pa_context*> c = pulse.context();
  if (!c) return err(c.error());
  // The callbacks write to q through a pointer, so the operation must be over before this function
  // returns.
  SourceQuery q{&pulse, {}};
  pa_operation* op = name ? pa_context_get_source_info_by_name(*c, name->c_str(), on_source, &q)
                          : pa_context_get_source_info_list(*c, on_source, &q);
  // With a name, a failed lookup is not an error but an empty list, so callers test for empty.
  // Without a name the failure is reported.
  if (!pulse.finish(op) && !name) return err("PulseAudio: " + pulse.last_error());
  return q.found;
}

std::optional<SourceFacts> query_sink(PulseConnection& pulse, const std::string& name) {
  Result<pa_context*> c = pulse.context();
  if (!c) return std::nullopt;
  SourceQuery q{&pulse, {}};
  // The result of finish() is not needed: a failed lookup leaves the list empty, which the next
  // line turns into none.
  pulse.finish(pa_context_get_sink_info_by_name(*c, name.c_str(), on_sink, &q));
  if (q.found.empty()) return std::nullopt;
  return q.found.front();
}

std::optional<SourceFacts> query_source(PulseConnection& pulse, const std::string& name) {
  Result<std::vector<SourceFacts>> found = query_sources(pulse, &name);
  if (!found || found->empty()) return std::nullopt;
  return found->front();
}

// Keeps the source's rate and channels, and its format when that is native-endian 16-bit or 32-bit
// integer. Other formats are requested as float and the server converts them.
CaptureConfig config_of(const pa_sample_spec& spec) {
  CaptureConfig c;
  c.channels = spec.channels;
  c.sample_rate = spec.rate;
  switch (spec.format) {
    case PA_SAMPLE_S16NE:
      c.format = SampleFormat::I16;
      break;
    case PA_SAMPLE_S32NE:
      c.format = SampleFormat::I32;
      break;
    default:
      c.format = SampleFormat::F32;
      break;
  }
  c.format_name = pa_sample_format_to_string(spec.format);
  // The name must match the format that will be requested, not the source's: a 24-bit source is
  // reported as F32 with the float format's name.
  if (c.format == SampleFormat::F32)
    c.format_name = pa_sample_format_to_string(PA_SAMPLE_FLOAT32NE);
  return c;
}

// None stands for a format this backend does not request; build_stream() then refuses the
// configuration.
std::optional<pa_sample_format_t> pulse_format(SampleFormat f) {
  switch (f) {
    case SampleFormat::I16:
      return PA_SAMPLE_S16NE;
    case SampleFormat::I32:
      return PA_SAMPLE_S32NE;
    case SampleFormat::F32:
      return PA_SAMPLE_FLOAT32NE;
    default:
      return std::nullopt;
  }
}

// Gives a view of the server's buffer, not a copy, so it is valid until pa_stream_drop. The length
// counts samples over all channels: 3840 bytes of I16 are 1920 samples, or 960 stereo frames. The
// default branch reads the data as float, which fits because build_stream() lets through I16, I32
// and F32 alone.
SampleBlock block_of(SampleFormat f, const void* data, size_t bytes) {
  switch (f) {
    case SampleFormat::I16:
      return std::span(static_cast<const int16_t*>(data), bytes / sizeof(int16_t));
    case SampleFormat::I32:
      return std::span(static_cast<const int32_t*>(data), bytes / sizeof(int32_t));
    default:
      return std::span(static_cast<const float*>(data), bytes / sizeof(float));
  }
}

class PulseCaptureStream : public CaptureStream {
 public:
  // Takes over the caller's reference to the stream, which the destructor gives back. The shared
  // pointer keeps the connection alive as long as the stream.
  PulseCaptureStream(std::shared_ptr<PulseConnection> pulse, pa_stream* stream, std::string source,
                     SampleFormat format, CaptureCallbacks callbacks)
      : pulse_(std::move(pulse)),
        stream_(stream),
        source_(std::move(source)),
        format_(format),
        callbacks_(std::move(callbacks)) {}

  ~PulseCaptureStream() override {
    PulseLock lock(pulse_->loop());
    // The callbacks go first, so that the state change from disconnecting does not call into an
    // object being destroyed.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    // A stream that start() never connected has nothing to disconnect.
    if (pa_stream_get_state(stream_) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  Status start() override {
    PulseLock lock(pulse_->loop());
    // Set before connecting, because on_state's signal is what wakes the wait below.
    pa_stream_set_state_callback(stream_, on_state, this);
    pa_stream_set_read_callback(stream_, on_read, this);
    pa_stream_set_overflow_callback(stream_, on_overflow, this);
    pa_buffer_attr attr;
    // The largest value leaves the maximum buffer length to the server.
    attr.maxlength = static_cast<uint32_t>(-1);
    // For 16-bit stereo at 48000 Hz, 20 ms are 960 frames of 4 bytes, so 3840 bytes.
    attr.fragsize =
        static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, pa_stream_get_sample_spec(stream_)));
    // A stream whose source goes away fails rather than moving on to another device.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source_.c_str(), &attr, flags) < 0) {
      return err("PulseAudio: " + pulse_->last_error());
    }
    // Connecting only begins here; the server's answer moves the stream out of CREATING, to READY
    // or to a failure.
    pulse_->wait([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; });
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
      // Set once the stream is ready, so a failure while connecting comes back as this method's
      // result and not through the error callback as well.
      started_ = true;
      return {};
    }
    return err("PulseAudio: " + pulse_->last_error());
  }

 private:
  static void on_state(pa_stream* s, void* userdata) {
    auto* self = static_cast<PulseCaptureStream*>(userdata);
    // Signalled on every state change, since start() may be waiting for it.
    self->pulse_->signal();
    // The failed_ flag limits the report to one per stream.
    if (self->started_ && !self->failed_ && pa_stream_get_state(s) == PA_STREAM_FAILED) {
      self->failed_ = true;
      self->report(
          {StreamErrorKind::DeviceNotAvailable,
           "the audio device is no longer available (" + self->pulse_->last_error() + ")"});
    }
  }
  static void on_read(pa_stream* s, size_t, void* userdata) {
    auto* self = static_cast<PulseCaptureStream*>(userdata);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      // Zero bytes means the buffer is empty, and then there is no fragment to drop.
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
      // Null data with a byte count is a gap in the recording: no block is delivered, but it is
      // still dropped below, or the next peek would return it again. The callback runs on the loop
      // thread, so a slow one holds up everything else on this connection.
      if (data && self->callbacks_.data)
        self->callbacks_.data(block_of(self->format_, data, bytes));
      pa_stream_drop(s);
    }
  }
  // An overrun does not set failed_: the stream goes on, and each later overrun is reported too.
  static void on_overflow(pa_stream*, void* userdata) {
    static_cast<PulseCaptureStream*>(userdata)->report({StreamErrorKind::Other, "buffer overrun"});
  }
  void report(const StreamError& e) const {
    if (callbacks_.error) callbacks_.error(e);
  }

  std::shared_ptr<PulseConnection> pulse_;
  pa_stream* stream_;
  std::string source_;
  SampleFormat format_;
  CaptureCallbacks callbacks_;
  bool started_ = false;  // these two only change on the loop thread or under the loop lock
  bool failed_ = false;
};

}  // namespace

PulseAudioCapture::PulseAudioCapture(std::shared_ptr<PulseConnection> pulse)
    : pulse_(std::move(pulse)) {}

Result<std::vector<CaptureDevice>> PulseAudioCapture::input_devices() {
  PulseLock lock(pulse_->loop());
  Result<std::vector<SourceFacts>> sources = query_sources(*pulse_, nullptr);
  if (!sources) return err(sources.error());
  std::vector<CaptureDevice> out;
  for (const SourceFacts& s : *sources) {
    // Monitors carry an output's sound, so they are left out of the list of inputs.
    if (!s.monitor) out.push_back(as_device(s));
  }
  return out;
}

std::optional<CaptureDevice> PulseAudioCapture::default_input() {
  PulseLock lock(pulse_->loop());
  Result<PulseDefaults> defaults = pulse_defaults(*pulse_);
  if (!defaults || defaults->source.empty()) return std::nullopt;
  std::optional<SourceFacts> source = query_source(*pulse_, defaults->source);
  // Without a microphone the server names the output's monitor as its default source.
  if (!source || source->monitor) return std::nullopt;
  return as_device(*source);
}

std::optional<CaptureDevice> PulseAudioCapture::default_output_loopback() {
  PulseLock lock(pulse_->loop());
  Result<PulseDefaults> defaults = pulse_defaults(*pulse_);
  if (!defaults || defaults->sink.empty()) return std::nullopt;
  // Goes from the default sink to the name of its monitor, then looks that source up for its own
  // description. A sink without a monitor gives none.
  std::optional<SourceFacts> sink = query_sink(*pulse_, defaults->sink);
  if (!sink || sink->monitor_of_sink.empty()) return std::nullopt;
  std::optional<SourceFacts> monitor = query_source(*pulse_, sink->monitor_of_sink);
  if (!monitor) return std::nullopt;
  return as_device(*monitor);
}

// Follows filter sources back to what they read. For a filter over the default sink's monitor, the
// first round moves to its master and the second finds the monitor and compares its sink. An
// ordinary microphone has no master, so the name becomes empty and the answer is false.
bool PulseAudioCapture::hears_default_output(const CaptureDevice& device) {
  // A chain longer than this is taken for a loop.
  constexpr int kMaxFilters = 8;
  PulseLock lock(pulse_->loop());
  Result<PulseDefaults> defaults = pulse_defaults(*pulse_);
  if (!defaults || defaults->sink.empty()) return false;
  std::string name = device.id;
  // The "<=" allows nine lookups: the device itself and up to eight masters behind it.
  for (int hop = 0; hop <= kMaxFilters && !name.empty(); ++hop) {
    std::optional<SourceFacts> source = query_source(*pulse_, name);
    if (!source) return false;
    if (source->monitor) return source->monitor_of_sink == defaults->sink;
    name = source->master;
  }
  return false;
}

Result<CaptureConfig> PulseAudioCapture::default_config(const CaptureDevice& device) {
  PulseLock lock(pulse_->loop());
  Result<std::vector<SourceFacts>> found = query_sources(*pulse_, &device.id);
  if (!found) return err(found.error());
  // An empty list is how query_sources reports a name it could not look up.
  if (found->empty()) return err("PulseAudio: no source \"" + device.id + "\"");
  return config_of(found->front().spec);
}

Result<std::unique_ptr<CaptureStream>> PulseAudioCapture::build_stream(const CaptureDevice& device,
                                                                       const CaptureConfig& config,
                                                                       CaptureCallbacks callbacks) {
  std::optional<pa_sample_format_t> format = pulse_format(config.format);
  if (!format) return err("PulseAudio: sample format " + config.format_name);
  pa_sample_spec spec{*format, config.sample_rate, static_cast<uint8_t>(config.channels)};
  // Checked before the lock is taken and before a stream exists, so a bad rate or channel count
  // leaves nothing to undo.
  if (!pa_sample_spec_valid(&spec)) return err("PulseAudio: invalid sample specification");
  PulseLock lock(pulse_->loop());
  Result<pa_context*> c = pulse_->context();
  if (!c) return err(c.error());
  // Nothing is recorded yet: the stream gets its source and callbacks in start(), and its
  // reference passes to the PulseCaptureStream below.
  pa_stream* stream = pa_stream_new(*c, "Capture", &spec, nullptr);
  if (!stream) return err("PulseAudio: " + pulse_->last_error());
  return std::unique_ptr<CaptureStream>(std::make_unique<PulseCaptureStream>(
      pulse_, stream, device.id, config.format, std::move(callbacks)));
}

}  // namespace morvane::linux_os
