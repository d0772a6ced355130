/*
 * Plays back scripted answers for decoding, recognition and summaries, so that meeting code runs
 * without audio, engines or a network. The steps are linked: decoding notes the path, and
 * recognition takes the last noted path to pick its segments, so a decode must come before it.
 * Summaries are taken from a queue, one per call. The mutex guards the rules and the summaries
 * while this code uses them; the decoder has its own.
 */
#include "meetings/scripted_host.h"

#include <algorithm>

#include "support/fake_engine.h"

namespace morvane::test {

Result<std::vector<float>> ScriptedDecoder::decode(const std::filesystem::path& path) {
  std::lock_guard lock(mu_);
  // Noted before the check, so a failed decode of an empty path shows in paths() too.
  paths_.push_back(path.string());
  if (path.empty()) return err("Не удалось открыть файл");
  return std::vector<float>(16000, 0.0f);
}

std::vector<std::string> ScriptedDecoder::paths() const {
  std::lock_guard lock(mu_);
  return paths_;
}

ScriptedMeetingsHost::ScriptedMeetingsHost()
    : MeetingsHost(shared, std::make_shared<ScriptedDecoder>()),
      decoder_(static_cast<ScriptedDecoder&>(decoder())) {
  std::filesystem::create_directories(shared.data_dir());
  shared.desktop = sim.platform();
  shared.live_settings = default_settings();
  // Time moves on after every event, so that no emission falls to the throttle.
  shared.on_event = [this](std::string_view, const nlohmann::ordered_json&) {
    if (advance_per_event.count() > 0) sim.clock.advance(advance_per_event);
  };
}

ScriptedMeetingsHost::~ScriptedMeetingsHost() {
  // Joined here, while the members declared in this class still exist, since a running thread may
  // use them.
  join_threads();
}

std::vector<Replacement> ScriptedMeetingsHost::dictionary() {
  std::lock_guard lock(mu_);
  return rules;
}

void ScriptedMeetingsHost::join_threads() {
  shared.join_threads();
}

EngineRef ScriptedMeetingsHost::engine_for_language(std::string_view language) {
  // This switch wins over the language list: when it is off, a listed language gets no engine
  // either.
  if (!engine_loaded) return nullptr;
  if (!engine_languages.empty() && std::find(engine_languages.begin(), engine_languages.end(),
                                             language) == engine_languages.end()) {
    return nullptr;
  }
  return fake_engine(EngineKind::Whisper, "small");
}

Result<std::vector<TranscriptSegment>> ScriptedMeetingsHost::transcribe_long_audio(
    const EngineRef&, std::span<const float>, std::string_view, LongAudioProgress& progress) {
  // Only samples are passed in, so the name comes from the decoder: after "/tmp/x/mic.wav" the key
  // is "mic.wav".
  std::string file = std::filesystem::path(decoder_.paths().back()).filename().string();
  for (double f : reported_fractions) progress.report(f);
  auto it = segments_by_file.find(file);
  if (it == segments_by_file.end()) return std::vector<TranscriptSegment>{};
  if (it->second.size() == 1 && it->second[0].text.starts_with("!")) {
    return err(it->second[0].text.substr(1));
  }
  return it->second;
}

Result<std::string> ScriptedMeetingsHost::summarize(std::string_view text) {
  std::lock_guard lock(mu_);
  summarized_.emplace_back(text);
  if (summaries.empty()) return err("no answer scripted");
  std::string answer = summaries.front();
  // Taken off before the "!" check, so a scripted error is used up like an answer and the next
  // call moves on.
  summaries.pop_front();
  if (answer.starts_with("!")) return err(answer.substr(1));
  return answer;
}

std::vector<std::string> ScriptedMeetingsHost::decoded_paths() const {
  return decoder_.paths();
}

std::vector<std::string> ScriptedMeetingsHost::summarized_texts() const {
  std::lock_guard lock(mu_);
  return summarized_;
}

void ScriptedMeetingsHost::write_track(std::string_view id, std::string_view file, size_t bytes) {
  // The scripted decoder opens no file, so zero bytes do for a track.
  write_file(shared.data_dir() / "Meetings" / std::string(id) / std::string(file),
             std::string(bytes, '\0'));
}

Meeting sample_meeting(std::string id, std::string status) {
  Meeting m;
  m.id = std::move(id);
  m.date = 1700000000;
  m.title = "Планёрка";
  m.app = "Zoom";
  m.status = std::move(status);
  m.me_name = "Я";
  m.them_name = "Собеседник";
  return m;
}

}  // namespace morvane::test
