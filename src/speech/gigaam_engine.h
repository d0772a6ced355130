// The GigaAM engine: the Russian GigaAM model run by ONNX Runtime on the processor. Its runs are
// serialised by the model's run lock.
#pragma once

#include <filesystem>
#include <memory>

#include "speech/engine.h"
#include "speech/gigaam.h"
#include "util/result.h"

namespace morvane {

struct GigaAmEngineParams {
  std::filesystem::path data_dir;  // the model files are in its folder "GigaAM"
  unsigned processors = 0;         // logical processors; 0 when unknown
};

// The machine's processor count; the data folder is left for the caller.
GigaAmEngineParams gigaam_engine_default_params();

Result<EngineRef> load_gigaam_engine(const GigaAmEngineParams& params);
// An engine over an already loaded model.
EngineRef make_gigaam_engine(std::shared_ptr<const GigaAmModel> model);

}  // namespace morvane
