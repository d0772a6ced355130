// The folder of saved dictation recordings.
#pragma once

#include <filesystem>

#include "store/data_store.h"

namespace morvane {

// "Audio" inside the data folder; not created here. The caller holds the main lock.
inline std::filesystem::path audio_dir(const DataStore& store) {
  return store.data_dir / "Audio";
}

}  // namespace morvane
