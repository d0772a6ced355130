/*
 * Runs one meeting from audio files to stored transcript, on a thread started by
 * start_meeting_processing. process_meeting waits for an engine, recognises an imported file or up
 * to two recorded tracks through transcribe_meeting, and hands lines or error to store_outcome.
 * Progress goes into the shared map keyed by meeting id while recognition runs and is removed
 * before the result is stored. Quitting before recognition begins leaves the status untouched.
 */
#include "meetings/meeting_processing.h"

#include "meetings/meeting_list.h"
#include "meetings/meeting_summary.h"
#include "meetings/meetings_state.h"
#include "meetings/speaker_lines.h"
#include "text/dictionary.h"
#include "util/files.h"

namespace morvane {

namespace {

namespace fs = std::filesystem;

constexpr int kEngineWaitTries = 120;
constexpr auto kEngineWaitStep = std::chrono::seconds(1);

bool stopping(MeetingsHost& host) {
  return host.meetings_state().stopping.load();
}

void wait_for_engine(MeetingsHost& host) {
  // At most 120 waits of one second, about two minutes; the predicate lets a quit end a wait
  // early. Running out of tries is no error here: transcribe_meeting reports the missing engine
  // itself.
  for (int i = 0; i < kEngineWaitTries && !host.any_engine_loaded() && !stopping(host); ++i) {
    host.services().clock().wait_for(kEngineWaitStep, [&host] { return stopping(host); });
  }
}

bool usable_track(const fs::path& path) {
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  // A missing or unreadable file sets the error code and counts as unusable, and so does one of
  // exactly 64000 bytes.
  return !ec && size > kUsableTrackBytes;
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

// Maps a track's fraction done onto the meeting's progress and tells the pages.
class TrackProgress final : public LongAudioProgress {
 public:
  TrackProgress(MeetingsHost& host, std::string id, TrackShare share)
      : host_(host), id_(std::move(id)), share_(share) {}
  void report(double fraction_done) override { set(share_.offset + share_.scale * fraction_done); }
  void set(double fraction) {
    // The lock is a temporary released at the end of this statement. That matters because
    // emit_meetings locks the progress map again. With offset 0.5 and scale 0.5, a track 40% done
    // is stored as 0.7.
    host_.meetings_state().meeting_progress.lock()->insert_or_assign(id_, fraction);
    emit_meetings(host_);
  }

 private:
  MeetingsHost& host_;
  std::string id_;
  TrackShare share_;
};

using Segments = std::vector<TranscriptSegment>;

// The lines of the meeting's folder: an import, or the microphone and the computer's tracks.
Result<std::vector<Line>> recognise_meeting(MeetingsHost& host, const std::string& id,
                                            std::string_view language) {
  fs::path dir = meeting_dir(host.services().data_dir(), id);
  // A readable import path file decides the case: the recorded tracks are then not looked at, and
  // the imported audio is attributed wholly to the other side.
  if (Result<std::string> import = read_file_bytes(dir / kImportPathFile)) {
    Result<Segments> them = transcribe_meeting(host, id, trimmed(*import), language, {0, 1});
    if (!them) return err(them.error());
    return build_transcript_lines({}, *them);
  }
  fs::path mic_path = dir / kMicTrackFile, system_path = dir / kSystemTrackFile;
  bool mic_usable = usable_track(mic_path), system_usable = usable_track(system_path);
  bool both = mic_usable && system_usable;
  Segments mic, system;
  if (mic_usable) {
    // With two usable tracks the microphone covers progress 0 to 0.5 and the system track 0.5 to
    // 1; a single track covers the whole range. An error in either fails the meeting, even if the
    // other track was recognised.
    Result<Segments> r = transcribe_meeting(host, id, mic_path, language, {0, both ? 0.5 : 1});
    if (!r) return err(r.error());
    mic = std::move(r).value();
  }
  if (system_usable) {
    TrackShare share = both ? TrackShare{0.5, 0.5} : TrackShare{0, 1};
    Result<Segments> r = transcribe_meeting(host, id, system_path, language, share);
    if (!r) return err(r.error());
    system = std::move(r).value();
  }
  return build_transcript_lines(mic, system);
}

void store_outcome(MeetingsHost& host, const std::string& id, Result<std::vector<Line>>& lines) {
  // Erased before update_meeting, so the event carrying the final status is not throttled unless
  // another meeting still has progress.
  host.meetings_state().meeting_progress.lock()->erase(id);
  if (!lines) {
    update_meeting(host, id, [&lines](Meeting& m) {
      m.status = kMeetingFailed;
      m.error = lines.error();
    });
    return;
  }
  update_meeting(host, id, [&lines](Meeting& m) {
    // A duration measured by the recorder is kept; only a zero one is replaced, by the end of the
    // last line.
    if (m.duration == 0) m.duration = lines->empty() ? 0 : lines->back().end;
    m.lines = *lines;
    m.status = kMeetingDone;
  });
}

}  // namespace

void start_meeting_processing(const MeetingsHostRef& host, const std::string& id) {
  if (stopping(*host)) return;
  host->services().spawn("meeting process", [host, id] { process_meeting(*host, id); });
}

void process_meeting(MeetingsHost& host, const std::string& id) {
  wait_for_engine(host);
  // Leaves the status as it is, so a meeting still marked "transcribing" is found by load_meetings
  // at the next start.
  if (stopping(host)) return;
  std::string language = host.services().settings().speech_lang;
  Result<std::vector<Line>> lines = recognise_meeting(host, id, language);
  store_outcome(host, id, lines);
  if (!lines || lines->empty()) return;
  if (host.services().settings().meeting_auto_summary && host.summaries_available()) {
    (void)summarize_meeting(host, id);  // a failed automatic summary tells nobody
  }
}

Result<Segments> transcribe_meeting(MeetingsHost& host, const std::string& id, const fs::path& path,
                                    std::string_view language, TrackShare share) {
  EngineRef engine = host.engine_for_language(language);
  if (!engine) return err(std::string(kNoSpeechModelError));
  Result<std::vector<float>> samples = host.decoder().decode(path);
  if (!samples) return err(samples.error());
  TrackProgress progress(host, id, share);
  // The lambda limits the long-job lock to recognition: decoding comes before it and the
  // dictionary pass after it, so neither holds up another long job.
  Result<Segments> segments = [&] {
    std::lock_guard<std::mutex> long_job(host.long_job_lock());
    Result<Segments> out = host.transcribe_long_audio(engine, *samples, language, progress);
    if (out) progress.set(share.offset + share.scale);
    return out;
  }();
  if (!segments) return err(segments.error());
  Settings settings = host.services().settings();
  std::vector<Replacement> rules = host.dictionary();
  for (TranscriptSegment& s : *segments) {
    s.text = apply_dictionary(s.text, rules, settings, *host.services().platform().spell_checker);
  }
  return segments;
}

}  // namespace morvane
