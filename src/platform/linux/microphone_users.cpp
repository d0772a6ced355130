/*
 * Finds the programs that are recording by asking the PulseAudio server two questions under one
 * loop lock: first which sources are monitors of sinks, then which source outputs exist. Each
 * query passes a struct on the stack to a callback, which collects the entries and signals at the
 * end of the list. list() then joins the two answers by source index and drops the streams that
 * record a monitor.
 */
#include "platform/linux/microphone_users.h"

#include <set>

#include "util/unicode.h"

namespace morvane::linux_os {

namespace {

struct SourceQuery {
  PulseConnection* pulse;
  std::set<uint32_t> monitors;  // indexes of the sources that are monitors of sinks
};

struct OutputQuery {
  PulseConnection* pulse;
  std::vector<std::pair<uint32_t, MicrophoneUser>> outputs;  // source index, program
};

// Any client sets its own properties, in any bytes.
std::string property(pa_proplist* list, const char* key) {
  // A missing list or key gives an empty name, so a program without these properties is still
  // listed.
  const char* value = list ? pa_proplist_gets(list, key) : nullptr;
  return to_valid_utf8(value ? value : "");
}

// With the loop lock held.
Result<std::set<uint32_t>> monitor_sources(PulseConnection& pulse, pa_context* c) {
  SourceQuery q{&pulse, {}};
  const bool done = pulse.finish(pa_context_get_source_info_list(
      c,
      [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
        auto* query = static_cast<SourceQuery*>(userdata);
        if (eol == 0 && info && info->monitor_of_sink != PA_INVALID_INDEX) {
          query->monitors.insert(info->index);
        }
        // eol is positive at the end of the list and negative on an error, and both must signal
        // the waiting finish().
        if (eol != 0) query->pulse->signal();
      },
      &q));
  if (!done) return err("PulseAudio: " + pulse.last_error());
  return q.monitors;
}

}  // namespace

PulseMicrophoneUsers::PulseMicrophoneUsers(std::shared_ptr<PulseConnection> pulse)
    : pulse_(std::move(pulse)) {}

Result<std::vector<MicrophoneUser>> PulseMicrophoneUsers::list() {
  PulseLock lock(pulse_->loop());
  Result<pa_context*> c = pulse_->context();
  if (!c) return err(c.error());
  Result<std::set<uint32_t>> monitors = monitor_sources(*pulse_, *c);
  if (!monitors) return err(monitors.error());
  OutputQuery q{pulse_.get(), {}};
  const bool done = pulse_->finish(pa_context_get_source_output_info_list(
      *c,
      [](pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
        auto* query = static_cast<OutputQuery*>(userdata);
        if (eol == 0 && info) {
          MicrophoneUser user{property(info->proplist, PA_PROP_APPLICATION_NAME),
                              property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY)};
          query->outputs.emplace_back(info->source, std::move(user));
        }
        if (eol != 0) query->pulse->signal();
      },
      &q));
  if (!done) return err("PulseAudio: " + pulse_->last_error());
  std::vector<MicrophoneUser> users;
  for (auto& [source, user] : q.outputs) {
    // With source 0 a monitor and source 1 a microphone, a stream on 0 is dropped and one on 1 is
    // kept. A program with two microphone streams appears twice.
    if (!monitors->contains(source)) users.push_back(std::move(user));
  }
  return users;
}

}  // namespace morvane::linux_os
