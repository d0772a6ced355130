// The host commands of the speech engines.
#pragma once

#include "command/command_spec.h"
#include "speech/speech_host.h"

namespace morvane {

// `download_model` {id}: replies null or the error text. `gigaam_delete`: drops the GigaAM
// engine, deletes its files (a failure is ignored), turns the setting `gigaam` off and broadcasts
// the state. `host` outlives the table.
CommandTable speech_commands(SpeechHost& host);

}  // namespace morvane
