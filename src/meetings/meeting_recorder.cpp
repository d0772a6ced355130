/*
 * Records a meeting as up to two audio tracks, and turns it into a list entry to be processed when
 * it stops. For each track the audio callback converts blocks to mono and sends them through a
 * channel to a writer thread, which does the file work. Starting and stopping are serialised by
 * the toggle lock, which callers of the "_locked" functions must already hold. The active
 * recording sits in the shared state; a badge worker polls it and the level cell, and leaves when
 * the recording ends or another takes its place. A failing file ends the recording through a
 * separate thread.
 */
#include "meetings/meeting_recorder.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <variant>

#include "meetings/corner_window.h"
#include "meetings/meeting_export.h"
#include "meetings/meeting_processing.h"
#include "meetings/meetings.h"
#include "meetings/meetings_events.h"
#include "meetings/meetings_state.h"
#include "meetings/track_channel.h"
#include "meetings/wav_track.h"
#include "services/events.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/threads.h"
#include "web/window_placement.h"

namespace morvane {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStartSound = "Speech On.wav";
constexpr std::string_view kStopSound = "Speech Off.wav";
constexpr std::string_view kUnsupportedFormat = "Формат звука {} не поддерживается";

// What a track's data callback holds.
struct TrackFeed {
  std::shared_ptr<TrackChannel> channel;
  size_t channels = 1;
  std::shared_ptr<MeetingLevel> level;
  Clock* clock = nullptr;
};

template <class T>
std::vector<float> scaled(std::span<const T> block, float scale) {
  std::vector<float> out;
  out.reserve(block.size());
  for (T v : block) out.push_back(static_cast<float>(v) * scale);
  return out;
}

std::vector<float> to_floats(const SampleBlock& block) {
  if (const auto* f = std::get_if<std::span<const float>>(&block)) {
    return {f->begin(), f->end()};
  }
  if (const auto* i32 = std::get_if<std::span<const int32_t>>(&block)) {
    // Dividing by 2^31, or by 2^15 below, brings integers into the range -1 to 1: a 16-bit sample
    // of -16384 becomes -0.5.
    return scaled(*i32, 1.0f / 2147483648.0f);
  }
  if (const auto* i16 = std::get_if<std::span<const int16_t>>(&block)) {
    return scaled(*i16, 1.0f / 32768.0f);
  }
  return {};  // a format the track never asks for
}

void update_level(MeetingLevel& cell, const std::vector<float>& mono) {
  float peak = 0;
  for (float s : mono) peak = std::max(peak, std::fabs(s));
  std::lock_guard lock(cell.mu);
  // Rises at once and falls gradually: a peak of 0.2 gives 0.6, and a silent block after it gives
  // 0.36. The gain of 3 is capped at 1.
  cell.level = std::max(cell.level * 0.6f, std::min(peak * 3.0f, 1.0f));
}

// On the audio layer's thread: no file work here.
void push_meeting_samples(const TrackFeed& feed, const SampleBlock& block) {
  std::vector<float> mono = downmix_frames(to_floats(block), feed.channels);
  if (feed.level) update_level(*feed.level, mono);
  // Stamped on arrival rather than when written, so a backlog in the channel is not mistaken for
  // silence by fill_silence.
  feed.channel->send({std::move(mono), feed.clock->now()});
}

void on_meeting_stream_error(const StreamError& error) {
  log_line("meeting audio error: " + error.text);
}

// The loopback delivers nothing while the computer is silent: the silence it skipped is written
// as zeros before the next block, so the system track stays on the wall clock.
void fill_silence(TrackWriter& writer, SteadyTime started, const TrackChunk& chunk) {
  const double elapsed =
      std::max(0.0, std::chrono::duration<double>(chunk.arrived - started).count());
  const double wanted = static_cast<double>(writer.sample_rate()) * elapsed;
  constexpr auto kMax = std::numeric_limits<uint64_t>::max();
  // Converting a double too large for the integer type is undefined, hence the cap before the
  // cast.
  const uint64_t expected =
      wanted >= static_cast<double>(kMax) ? kMax : static_cast<uint64_t>(wanted);
  // The current block counts as already there, since its samples cover time before its arrival. At
  // 48000 Hz, a 480-sample block arriving 2 s after the start with 48000 samples written leaves a
  // gap of 96000 - 48480 = 47520 zeros.
  const uint64_t have = writer.samples_written() + chunk.samples.size();
  uint64_t gap = expected > have ? expected - have : 0;
  // Gaps up to a fifth of a second are left alone, so ordinary delivery jitter does not insert
  // zeros into continuous sound.
  if (gap <= writer.sample_rate() / 5) return;
  // One second of zeros is reused for each step, so a long silence does not need a buffer of its
  // full length.
  const std::vector<float> zeros(std::max<uint32_t>(writer.sample_rate(), 1), 0.0f);
  while (gap > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(gap, zeros.size()));
    writer.write_samples(std::span<const float>(zeros.data(), n));
    gap -= n;
  }
}

// Drains the channel to its end; once the file has failed, what still comes is dropped.
void write_meeting_track(TrackChannel& channel, TrackWriter& writer, const TrackTarget& target) {
  bool told = false;
  // Keeps receiving after a write failure too, so the channel is still emptied to its end; the
  // flag makes the log line and the callback happen once.
  while (std::optional<TrackChunk> chunk = channel.receive()) {
    if (target.system) fill_silence(writer, target.started, *chunk);
    writer.write_samples(chunk->samples);
    if (writer.failed() && !told) {
      told = true;
      log_line("meeting track " + target.path.filename().string() + ": write failed");
      if (target.on_write_failed) target.on_write_failed();
    }
  }
  // Comes after the channel has ended, when no more samples can be added.
  writer.write_header();
}

bool accepted_format(SampleFormat format) {
  return format == SampleFormat::F32 || format == SampleFormat::I32 || format == SampleFormat::I16;
}

std::string format_name(const CaptureConfig& config) {
  if (!config.format_name.empty()) return config.format_name;
  return config.format == SampleFormat::U16 ? "U16" : "?";
}

std::optional<CaptureDevice> choose_microphone(AudioCapture& audio, const std::string& wanted) {
  if (!wanted.empty()) {
    // A failed device listing or a name no longer present falls through to the default input, so a
    // stale setting does not prevent recording.
    if (Result<std::vector<CaptureDevice>> devices = audio.input_devices()) {
      for (const CaptureDevice& device : *devices) {
        if (device.name == wanted) return device;
      }
    }
  }
  return audio.default_input();
}

void add_track(std::vector<RecordingTrack>& tracks, Result<RecordingTrack> track,
               std::string_view log_prefix) {
  // A track that could not start is logged and left out; the recording goes on with the other one.
  if (track) {
    tracks.push_back(std::move(*track));
  } else {
    log_line(std::string(log_prefix) + track.error());
  }
}

// Both tracks, as far as the devices allow; microphone first.
std::vector<RecordingTrack> open_tracks(RecorderHost& host, const fs::path& dir, SteadyTime started,
                                        const std::shared_ptr<MeetingLevel>& level,
                                        const std::string& microphone,
                                        const std::function<void()>& on_write_failed) {
  std::vector<RecordingTrack> tracks;
  AudioCapture* audio = host.services().platform().audio_capture;
  if (!audio) return tracks;
  if (std::optional<CaptureDevice> mic = choose_microphone(*audio, microphone)) {
    TrackTarget target{dir / kMicTrackFile, started, level, false, on_write_failed};
    add_track(tracks, start_meeting_capture(*audio, host.services().clock(), *mic, target),
              "meeting mic: ");
  }
  if (std::optional<CaptureDevice> output = audio->default_output_loopback()) {
    // The system track gets no level cell, so the badge shows the microphone alone, and it is the
    // one track marked for silence filling.
    TrackTarget target{dir / kSystemTrackFile, started, nullptr, true, on_write_failed};
    add_track(tracks, start_meeting_capture(*audio, host.services().clock(), *output, target),
              "meeting system audio: ");
  }
  return tracks;
}

void update_badge_worker(const RecorderHostRef& host, const std::string& id,
                         const std::shared_ptr<MeetingLevel>& level,
                         const std::shared_ptr<std::atomic<bool>>& ended) {
  Clock& clock = host->services().clock();
  while (!ended->load()) {
    std::optional<RecordingStatus> status = recording_status(host->meetings_state(), clock);
    // Also ends when a different meeting is being recorded, so an old worker cannot send its level
    // under a newer recording.
    if (!status || status->meeting_id != id) return;
    float now_level = 0;
    {
      std::lock_guard lock(level->mu);
      now_level = level->level;
    }
    emit_to(*host->services().platform().windows, kBadgeWindowLabel,
            MeetingBadge{status->seconds, now_level});
    // The predicate lets the wait end early once the recording is over and the clock is woken.
    clock.wait_for(kBadgeInterval, [&ended] { return ended->load(); });
  }
}

// A track whose file stopped taking audio ends the whole recording, on a thread of the host's
// (the writer cannot stop the recording it belongs to: the stop joins it).
std::function<void()> stop_on_write_failure(RecorderHost& host, const std::string& id) {
  // The callback is held by the writer threads, so a weak reference keeps them from prolonging the
  // host's life; the strong one is taken when a failure happens.
  return [weak = std::weak_ptr<RecorderHost>(host.shared_from_this()), id] {
    std::shared_ptr<RecorderHost> keep = weak.lock();
    if (!keep) return;
    keep->services().spawn("meeting write failure", [keep, id] {
      // If the failure comes while the recording is still being started, this waits until the
      // start has finished and the state is set.
      std::lock_guard lock(keep->meetings_state().toggle_lock);
      std::optional<RecordingStatus> status =
          recording_status(keep->meetings_state(), keep->services().clock());
      // The id is compared because the user may have stopped this recording and begun another
      // before the thread got the lock.
      if (status && status->meeting_id == id) stop_meeting_locked(*keep);
    });
  };
}

Meeting new_recorded_meeting(std::string id, std::string_view app_name, WallTime now) {
  Meeting meeting;
  meeting.id = std::move(id);
  meeting.date = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  meeting.title = meeting_title(app_name, now);
  meeting.app = std::string(app_name);
  meeting.status = std::string(kMeetingRecording);
  meeting.me_name = t("Вы");
  meeting.them_name = t("Собеседник");
  return meeting;
}

}  // namespace

// Milliseconds since the epoch as decimal text; the same string names the meeting's folder.
std::string meeting_id_at(WallTime now) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

std::string meeting_title(std::string_view app, WallTime now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // The title shows local time: for "App" on 5 March at 14:07 it reads "App · 05.03 14:07".
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%d.%m %H:%M", &local);
  return std::string(app) + " \u00b7 " + stamp;
}

Result<RecordingTrack> start_meeting_capture(AudioCapture& audio, Clock& clock,
                                             const CaptureDevice& device,
                                             const TrackTarget& target) {
  Result<CaptureConfig> config = audio.default_config(device);
  if (!config) return err(std::string(kNoSoundError));
  // A device reporting zero channels is treated as mono, so the downmix is never given a channel
  // count of zero.
  const size_t channels = std::max<size_t>(config->channels, 1);
  auto channel = std::make_shared<TrackChannel>();
  Result<TrackWriter> writer = TrackWriter::create(target.path, config->sample_rate);
  if (!writer) return err(writer.error());

  RecordingTrack track;
  track.channel = channel;
  track.file = std::make_shared<TrackWriter>(std::move(*writer));
  // The writer runs before the stream exists, so the first block already has a receiver. The
  // lambda owns its own references to channel and file. From here on every error path must call
  // finish_track before returning.
  track.writer = start_named_thread("meeting track", [channel, file = track.file, target] {
    write_meeting_track(*channel, *file, target);
  });
  if (!accepted_format(config->format)) {
    finish_track(track);
    return err(t_format(t(kUnsupportedFormat), {format_name(*config)}));
  }
  TrackFeed feed{channel, channels, target.level, &clock};
  CaptureCallbacks callbacks{
      [feed](const SampleBlock& block) { push_meeting_samples(feed, block); },
      on_meeting_stream_error};
  Result<std::unique_ptr<CaptureStream>> stream =
      audio.build_stream(device, *config, std::move(callbacks));
  if (!stream) {
    finish_track(track);
    return err(stream.error());
  }
  track.stream = std::move(*stream);
  if (Status started = track.stream->start(); !started) {
    finish_track(track);
    return err(started.error());
  }
  return track;
}

Status start_meeting_locked(RecorderHost& host, std::string_view app_name) {
  MeetingsState& state = host.meetings_state();
  // Starting while a recording is active succeeds without doing anything.
  if (state.meeting_recording.lock()->has_value()) return {};
  Clock& clock = host.services().clock();
  const std::string id = meeting_id_at(clock.wall_now());
  const fs::path dir = host.meeting_dir(id);
  std::error_code ec;
  // Returns false without an error when the folder already exists, which the cleanup below relies
  // on.
  const bool made_folder = fs::create_directories(dir, ec);
  if (ec) return err(ec.message());

  // One start time is shared by both tracks and the recording info, so silence filling and the
  // elapsed time count from the same moment.
  const SteadyTime started = clock.now();
  auto level = std::make_shared<MeetingLevel>();
  const Settings settings = host.services().settings();
  std::vector<RecordingTrack> tracks =
      open_tracks(host, dir, started, level, settings.microphone, stop_on_write_failure(host, id));
  if (tracks.empty()) {
    // Only a folder this start made: one of the same id may hold another meeting's files.
    if (made_folder) fs::remove_all(dir, ec);
    return err(std::string(kNoTracksError));
  }
  host.insert_meeting(new_recorded_meeting(id, app_name, clock.wall_now()));
  ActiveRecording recording({id, started}, std::move(tracks));
  // Taken before the recording is moved into the state; the badge worker needs its own reference
  // to the flag.
  std::shared_ptr<std::atomic<bool>> ended = recording.ended();
  // Must precede the badge worker, which quits at once if the state does not show its meeting id.
  state.meeting_recording.set(std::move(recording));
  host.save_meetings();
  spawn_corner_window(host, badge_window_definition());
  if (settings.sounds) host.services().play_sound(kStartSound, settings.sound_volume);
  host.services().spawn("meeting badge", [keep = host.shared_from_this(), id, level, ended] {
    update_badge_worker(keep, id, level, ended);
  });
  return {};
}

void stop_meeting_locked(RecorderHost& host) {
  // Taking the recording out of the state in one step means a second stop finds nothing and
  // returns.
  std::optional<ActiveRecording> recording =
      host.meetings_state().meeting_recording.exchange(std::nullopt);
  if (!recording) return;
  const std::string id = recording->info().meeting_id;
  // Measured before finish, so time spent closing the tracks does not lengthen the meeting; the
  // lower bound keeps it from going negative.
  double duration = std::max(0.0, std::chrono::duration<double>(host.services().clock().now() -
                                                                recording->info().started_at)
                                      .count());
  recording->finish();
  if (recording->kept().write_failed) {
    // The files hold less than the time that passed: the meeting is as long as what was kept.
    duration = recording->kept().seconds;
    host.services().show_notice(t_format(kTrackWriteFailedNotice, {duration_text(duration)}));
  }
  host.services().clock().wake_all();  // the badge worker leaves its wait
  PageWindows& windows = *host.services().platform().windows;
  if (windows.exists(kBadgeWindowLabel)) (void)windows.close(kBadgeWindowLabel);
  const Settings settings = host.services().settings();
  if (settings.sounds) host.services().play_sound(kStopSound, settings.sound_volume);
  // The duration and the "transcribing" status are stored before processing is requested. If the
  // program ends in between, the status marks the meeting as unfinished for the next start.
  host.update_meeting(id, [duration](Meeting& meeting) {
    meeting.duration = duration;
    meeting.status = std::string(kMeetingTranscribing);
  });
  host.process_meeting(id);
}

Status start_meeting(RecorderHost& host, std::string_view app_name) {
  // Held for the whole start, so a stop from another thread cannot see a recording that is only
  // half set up.
  std::lock_guard lock(host.meetings_state().toggle_lock);
  return start_meeting_locked(host, app_name);
}

void stop_meeting(RecorderHost& host) {
  std::lock_guard lock(host.meetings_state().toggle_lock);
  stop_meeting_locked(host);
}

}  // namespace morvane
