/*
 * Joins the command tables of the shell and the subsystems into one and runs the commands that
 * calls ask for by name. The constructor fills the table and then an index into it; invoke_handler
 * looks a call up there and hands it to run_call, either directly or inside an executor task.
 * run_call turns a decoding error, a command's own error and a standard exception alike into a
 * rejection of the call's reply.
 */
#include "app/dispatch.h"

#include <exception>

#include "ai/ai_commands.h"
#include "app/dictation_entry.h"
#include "app/hotkey_host.h"
#include "app/media_host.h"
#include "app/meetings_host.h"
#include "app/recorder_host.h"
#include "app/store_commands.h"
#include "dictation/dictation_commands.h"
#include "media/media_commands.h"
#include "meetings/meetings_commands.h"
#include "speech/speech_commands.h"
#include "update/update_commands.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

void append(CommandTable& to, CommandTable from) {
  for (CommandSpec& spec : from) to.push_back(std::move(spec));
}

// Decodes, runs and settles one call. Nothing thrown inside a command leaves the dispatcher.
void run_call(const CommandSpec& spec, const Json& raw_args, const Reply& reply) {
  try {
    Result<CommandArgs> args = decode_command_args(spec.name, spec.args, raw_args);
    if (!args) return reply.reject(args.error());
    Result<Json> out = spec.run(*args);
    if (!out) return reply.reject(out.error());
    reply.resolve(std::move(out).value());
  } catch (const std::exception& e) {
    reply.reject(std::string(spec.name) + ": " + e.what());
  }
}

}  // namespace

Dispatcher::Dispatcher(App& app) : speech_host_(app), ai_host_(app) {
  table_ = shell_commands(app);
  append(table_, store_commands(app));
  append(table_, update_commands(app.update_cycle(), [&app] { return app.update_env(); }));
  append(table_, dictation_commands(*app.platform().app_windows,
                                    {[&app] { toggle_note_dictation(app.shared_from_this()); }}));
  // A weak handle, because the App owns this table and a strong one kept in it would hold the App
  // alive forever.
  append(table_, hotkey_commands(program_hotkey_actions(app.weak_from_this())));
  append(table_, speech_commands(speech_host_));
  append(table_, ai_commands(ai_host_));
  append(table_,
         meetings_commands(make_meetings_host(app), app.windows(), make_recorder_host(app)));
  append(table_, media_commands(std::make_shared<ProgramMediaHost>(app)));
  // The index comes last: its keys and pointers refer into the table, which must not grow or move
  // afterwards. emplace keeps the first entry of a name, so on a duplicate the earlier table wins.
  for (const CommandSpec& spec : table_) index_.emplace(spec.name, &spec);
}

const CommandSpec* Dispatcher::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second;
}

bool invoke_handler(const AppHandle& app, Invocation& call) {
  const CommandSpec* spec = app->dispatcher().find(call.command);
  if (spec == nullptr) return false;
  if (spec->kind == CommandKind::Sync) {
    run_call(*spec, call.args, call.reply);
  } else {
    // The task holds the App, which owns the table the command entry lives in.
    app->executor().post(
        [app, spec, args = call.args, reply = call.reply] { run_call(*spec, args, reply); });
  }
  return true;
}

}  // namespace morvane
