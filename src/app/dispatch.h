// The host command dispatcher: the one entry point of the commands that the pages call. It joins
// the command tables of the shell and of every subsystem, finds a command by its exact name,
// decodes the arguments in declared order, runs the command (a synchronous one on the calling
// thread, the event loop's; an asynchronous one as a task on the executor) and settles the call
// with a JSON value or an error text.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/ai_host.h"
#include "app/app_state.h"
#include "app/speech_host.h"
#include "command/command_spec.h"
#include "web/invoke.h"

namespace morvane {

class Dispatcher {
 public:
  // Builds the tables; the App outlives the dispatcher (it owns it).
  explicit Dispatcher(App& app);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  const CommandTable& table() const { return table_; }
  // Exact, case-sensitive lookup; null for any other name.
  const CommandSpec* find(std::string_view name) const;

 private:
  ProgramSpeechHost speech_host_;
  ProgramAiHost ai_host_;
  CommandTable table_;
  std::unordered_map<std::string_view, const CommandSpec*> index_;
};

// The shell's own commands (commands.cpp).
CommandTable shell_commands(App& app);

// False when the name is none of the commands (the bridge then answers "not found"); true for
// every known command, whatever the outcome.
bool invoke_handler(const AppHandle& app, Invocation& call);

}  // namespace morvane
