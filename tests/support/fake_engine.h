// An engine that recognises nothing, for tests that only fill the engine slots.
#pragma once

#include <memory>
#include <string>

#include "speech/engine.h"

namespace morvane::test {

// Reports the kind and id it was built with and answers both recognition calls with an empty
// success, ignoring audio and job. The view from model_id() points into id_, so it must not
// outlive the engine.
class FakeEngine final : public Engine {
 public:
  FakeEngine(EngineKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
  EngineKind kind() const override { return kind_; }
  std::string_view model_id() const override { return id_; }
  Result<std::string> recognize_clip(std::span<const float>, const ClipRequest&) const override {
    return std::string();
  }
  Result<std::vector<TranscriptSegment>> recognize_long(std::span<const float>,
                                                        const LongAudioJob&) const override {
    return std::vector<TranscriptSegment>{};
  }

 private:
  EngineKind kind_;
  std::string id_;
};

// The id may be left out when a test only needs an engine of some kind.
inline EngineRef fake_engine(EngineKind kind, std::string id = {}) {
  return std::make_shared<FakeEngine>(kind, std::move(id));
}

}  // namespace morvane::test
