/*
 * Reads and sets the volume of PulseAudio's default sink. Both methods take the loop lock and look
 * the sink up afresh through default_sink_volume, so a changed default is followed at the next
 * call. Setting starts from the channel volumes just read, because the new ones are scaled from
 * them.
 */
#include "platform/linux/output_volume.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace morvane::linux_os {

namespace {

struct SinkVolume {
  std::string name;
  pa_cvolume volume{};
};

struct SinkQuery {
  PulseConnection* pulse;
  std::optional<SinkVolume> found;
};

// The default sink and its volume; with the loop lock held.
Result<SinkVolume> default_sink_volume(PulseConnection& pulse) {
  Result<PulseDefaults> defaults = pulse_defaults(pulse);
  if (!defaults) return err(defaults.error());
  if (defaults->sink.empty()) return err("PulseAudio: no default output");
  Result<pa_context*> c = pulse.context();
  if (!c) return err(c.error());
  SinkQuery q{&pulse, std::nullopt};
  pulse.finish(pa_context_get_sink_info_by_name(
      *c, defaults->sink.c_str(),
      [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* query = static_cast<SinkQuery*>(userdata);
        // The name and volume are copied here, as info is valid only during the callback.
        if (eol == 0 && info) query->found = SinkVolume{info->name, info->volume};
        if (eol != 0) query->pulse->signal();
      },
      &q));
  // Judged by what the callback stored, so a sink that vanished after the defaults were read and a
  // query that failed both end here.
  if (!q.found) return err("PulseAudio: the default output \"" + defaults->sink + "\" is gone");
  return *q.found;
}

}  // namespace

PulseOutputVolume::PulseOutputVolume(std::shared_ptr<PulseConnection> pulse)
    : pulse_(std::move(pulse)) {}

Result<float> PulseOutputVolume::volume() {
  PulseLock lock(pulse_->loop());
  Result<SinkVolume> sink = default_sink_volume(*pulse_);
  if (!sink) return err(sink.error());
  // A sink amplified past the normal volume reads above 1.0, while set_volume clamps its input to
  // 1.0.
  return static_cast<float>(pa_cvolume_max(&sink->volume)) / static_cast<float>(PA_VOLUME_NORM);
}

Status PulseOutputVolume::set_volume(float scalar) {
  PulseLock lock(pulse_->loop());
  Result<SinkVolume> sink = default_sink_volume(*pulse_);
  if (!sink) return err(sink.error());
  const double raw = std::round(std::clamp(static_cast<double>(scalar), 0.0, 1.0) * PA_VOLUME_NORM);
  // Scales so that the loudest channel gets raw: for a scalar of 0.5, raw is 32768, and channels
  // at 65536 and 32768 become 32768 and 16384.
  pa_cvolume_scale(&sink->volume, static_cast<pa_volume_t>(raw));
  Result<pa_context*> c = pulse_->context();
  if (!c) return err(c.error());
  struct Set {
    PulseConnection* pulse;
    bool ok = false;
  } set{pulse_.get()};
  const bool done = pulse_->finish(pa_context_set_sink_volume_by_name(
      *c, sink->name.c_str(), &sink->volume,
      [](pa_context*, int success, void* userdata) {
        auto* s = static_cast<Set*>(userdata);
        s->ok = success != 0;
        s->pulse->signal();
      },
      &set));
  if (!done || !set.ok) return err("PulseAudio: " + pulse_->last_error());
  return {};
}

}  // namespace morvane::linux_os
