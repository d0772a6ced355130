/*
 * Puts a loaded GigaAM model behind the Engine interface. Loading turns a data folder and a
 * processor count into a shared model, which an engine then wraps and holds read-only. Clips go
 * straight to the clip transcription, while long audio is copied and cleaned before it is
 * recognised chunk by chunk.
 */
#include "speech/gigaam_engine.h"

#include <thread>
#include <utility>

#include "speech/clip_recognition.h"
#include "speech/gigaam_long.h"

namespace morvane {

namespace {

class GigaAmEngine final : public Engine {
 public:
  explicit GigaAmEngine(std::shared_ptr<const GigaAmModel> model) : model_(std::move(model)) {}

  EngineKind kind() const override { return EngineKind::GigaAm; }
  std::string_view model_id() const override { return {}; }

  Result<std::string> recognize_clip(std::span<const float> samples,
                                     const ClipRequest& /*request*/) const override {
    return transcribe_clip_gigaam(*model_, samples);
  }

  Result<std::vector<TranscriptSegment>> recognize_long(std::span<const float> samples,
                                                        const LongAudioJob& job) const override {
    // The copy has to outlive the call below, which works on views into it.
    const std::vector<float> clean = cleaned_copy(samples);
    return transcribe_long_gigaam(*model_, clean, job);
  }

 private:
  std::shared_ptr<const GigaAmModel> model_;
};

}  // namespace

GigaAmEngineParams gigaam_engine_default_params() {
  GigaAmEngineParams params;
  // hardware_concurrency returns 0 when the count is unknown; the loader accepts that value.
  params.processors = std::thread::hardware_concurrency();
  return params;
}

Result<EngineRef> load_gigaam_engine(const GigaAmEngineParams& params) {
  Result<std::shared_ptr<GigaAmModel>> model =
      load_gigaam_model(params.data_dir, params.processors);
  if (!model) return err(model.error());
  return make_gigaam_engine(std::move(*model));
}

EngineRef make_gigaam_engine(std::shared_ptr<const GigaAmModel> model) {
  return std::make_shared<GigaAmEngine>(std::move(model));
}

}  // namespace morvane
