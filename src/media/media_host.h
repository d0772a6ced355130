// What media transcription needs of the running program beyond the shared services: its state
// record, the dictionary, the history, the program's environment, long-audio recognition and
// the AI requests. The shell implements it (src/app/media_host.*); tests give a scripted one.
// Every member may be called from any thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "services/program_services.h"
#include "speech/engine.h"
#include "speech/transcript_segment.h"
#include "store/records.h"
#include "store/settings.h"
#include "util/clock.h"
#include "util/result.h"

namespace morvane {

struct MediaState;

// A job's cancel flag, shared by everything working on the job; it outlives the job's removal.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Long-audio recognition reports the fraction of the audio done (0 to 1).
using MediaAudioProgress = std::function<void(double fraction)>;

// The user's dictionary with the settings it is applied under, copied together.
struct DictionaryCopy {
  Settings settings;
  std::vector<Replacement> rules;
};

// Where the video editor's script goes and what it is told.
struct EditorScriptPlaces {
  std::optional<std::filesystem::path> scripts_dir;  // none when the editor's folder is unknown
  std::filesystem::path editor_program;              // the editor's program file
  std::filesystem::path output_dir;                  // where the script writes its timelines
  std::filesystem::path executable;                  // this program; empty when unknown
  std::filesystem::path template_path;               // the script template among the resources
};

enum class MediaAiTask { Summaries, Translation };

class MediaHost : public std::enable_shared_from_this<MediaHost> {
 public:
  explicit MediaHost(ProgramServices& services) : services_(services) {}
  virtual ~MediaHost() = default;

  // The data folder, the clock, the settings, the pages and the notices.
  ProgramServices& services() const { return services_; }

  virtual MediaState& media_state() = 0;
  // Held by whoever runs a long transcription (a media job or a meeting track).
  virtual std::mutex& long_job_lock() = 0;

  virtual DictionaryCopy dictionary() = 0;
  // Inserts the entry at the front of the history whatever the history settings say, saves the
  // history and tells the pages ("history-changed").
  virtual void push_history(Entry entry) = 0;

  // An environment variable of the program, none when unset.
  virtual std::optional<std::string> env(std::string_view name) = 0;
  virtual std::filesystem::path temp_dir() = 0;
  virtual int64_t process_id() = 0;
  virtual std::string ui_language() = 0;
  virtual EditorScriptPlaces editor_script_places() = 0;

  // The loaded engine for a language, null when none is loaded.
  virtual EngineRef engine_for_language(std::string_view language) = 0;
  // While a speech model is being loaded, waits for the load (a bounded time, returning early
  // when `cancel` is raised); then the loaded engine for the language, null when none is.
  virtual EngineRef wait_for_loading_engine(std::string_view language,
                                            const CancelFlag& cancel) = 0;
  // Recognises 16 kHz mono samples of any length. It pauses while a dictation runs, stops with
  // an error when `cancel` is raised and reports progress through `progress`.
  virtual Result<std::vector<TranscriptSegment>> transcribe_long_audio(
      const EngineRef& engine, std::span<const float> samples, std::string_view language,
      const MediaAudioProgress& progress, const CancelFlag& cancel) = 0;
  // Returns at once when no dictation runs; otherwise waits while one runs and `cancel` is low.
  virtual void wait_while_dictating(const CancelFlag& cancel) = 0;

  // Whether a language model may do the task (the cloud for it, else the local model).
  virtual bool ai_available(MediaAiTask task) = 0;
  // The two-stage summary of a long text; `on_progress` receives texts already in the
  // interface language.
  virtual Result<std::string> summarize(std::string_view text,
                                        const std::function<void(std::string)>& on_progress) = 0;
  // The text translated into the language with this code.
  virtual Result<std::string> translate(std::string_view text, std::string_view language) = 0;

 private:
  ProgramServices& services_;
};

using MediaHostRef = std::shared_ptr<MediaHost>;

}  // namespace morvane
