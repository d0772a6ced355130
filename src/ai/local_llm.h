// The local language model as the shell sees it.
#pragma once

namespace morvane {

// The selected local model's file and the model engine program both exist. Until the local
// model server arrives, no local model can be installed, so this is false.
inline bool is_local_llm_ready() {
  return false;
}

}  // namespace morvane
