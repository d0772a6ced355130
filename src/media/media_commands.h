// The host commands of media transcription: the job queue (add files and links, list, cancel,
// remove, pick with a dialog), export, summaries and translations, and the DaVinci Resolve
// script.
#pragma once

#include "command/command_spec.h"
#include "media/media_host.h"

namespace morvane {

CommandTable media_commands(MediaHostRef host);

}  // namespace morvane
