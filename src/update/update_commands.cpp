/*
 * Exposes the update cycle as host commands. The check, install and answer handlers fetch the
 * environment through env_of when called, reject the command while there is none, and otherwise
 * forward to the matching function and turn its result into JSON.
 */
#include "update/update_commands.h"

#include "command/typed_command.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// The environment, or the rejection while the cycle has not started.
Result<std::shared_ptr<const UpdateEnv>> env_of(const UpdateEnvSource& source,
                                                std::string_view command) {
  // Asked at every call, so a table built before the cycle starts begins to work once the
  // environment exists.
  std::shared_ptr<const UpdateEnv> env = source();
  if (!env) return err(update_cycle_not_started_error(command));
  return env;
}

// The restart prompt's answer: restart now, or at the next quit.
struct AnswerArgs {
  bool now = false;
  static constexpr auto args() { return std::tuple{arg("now", &AnswerArgs::now)}; }
};

}  // namespace

std::string update_cycle_not_started_error(std::string_view command) {
  return "command `" + std::string(command) + "` is not available yet (update cycle not started)";
}

CommandTable update_commands(UpdateCycle& cycle, UpdateEnvSource source) {
  using namespace command_kinds;
  // The handlers outlive this function, so they copy source, a parameter, and refer to cycle,
  // which lives longer.
  auto check = [&cycle, source](const CommandArgs&) -> CommandReply {
    auto env = env_of(source, "update_check");
    if (!env) return err(env.error());
    auto outcome = update_check(cycle, **env);
    if (!outcome) return err(outcome.error());
    // Null covers both an up-to-date program and a check already running.
    if (!*outcome) return Json(nullptr);
    return update_info_to_json(**outcome);
  };
  auto install = [&cycle, source](const CommandArgs&) -> CommandReply {
    auto env = env_of(source, "update_install");
    if (!env) return err(env.error());
    // Only starts the worker thread, so the null reply does not mean that the installation
    // succeeded.
    update_install(cycle, **env);
    return Json(nullptr);
  };
  auto answer = [&cycle, source](const AnswerArgs& a) -> CommandReply {
    auto env = env_of(source, "restart_prompt_answer");
    if (!env) return err(env.error());
    restart_prompt_answer(cycle, **env, a.now);
    return Json(nullptr);
  };
  auto debug_prompt = [](const CommandArgs&) -> CommandReply { return Json(nullptr); };
  return {
      {"update_check", A, {}, check},
      {"update_install", S, {}, install},
      typed_command<AnswerArgs>("restart_prompt_answer", S, answer),
      {"debug_restart_prompt", S, {}, debug_prompt},
  };
}

}  // namespace morvane
