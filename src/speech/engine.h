// A loaded speech engine, shared by reference count between the engine slots of AppState and the
// recognitions that use it.
#pragma once

#include <memory>
#include <string>

namespace morvane {

struct GigaAmModel;

enum class EngineKind { Whisper, GigaAm };

struct Engine {
  EngineKind kind = EngineKind::Whisper;
  std::string model_id;                       // the whisper model's catalogue id; empty for GigaAM
  std::shared_ptr<const GigaAmModel> gigaam;  // the loaded GigaAM model, for EngineKind::GigaAm
};

using EngineRef = std::shared_ptr<const Engine>;

}  // namespace morvane
