#include "app/dispatch.h"

#include <exception>
#include <unordered_map>

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// Decodes, runs and settles one call. Nothing thrown inside a command leaves the dispatcher.
void run_call(const AppHandle& app, const CommandSpec& spec, const Json& raw_args,
              const Reply& reply) {
  try {
    Result<CommandArgs> args = decode_command_args(spec.name, spec.args, raw_args);
    if (!args) return reply.reject(args.error());
    if (spec.run == nullptr) return reply.reject(not_built_yet_error(spec.name, spec.owner));
    Result<Json> out = spec.run(app, *args);
    if (!out) return reply.reject(out.error());
    reply.resolve(std::move(out).value());
  } catch (const std::exception& e) {
    reply.reject(std::string(spec.name) + ": " + e.what());
  }
}

}  // namespace

const CommandSpec* find_command(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandSpec*> map;
    for (const CommandSpec& spec : command_table()) map.emplace(spec.name, &spec);
    return map;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

std::vector<std::string_view> commands_not_built_yet() {
  std::vector<std::string_view> names;
  for (const CommandSpec& spec : command_table()) {
    if (spec.run == nullptr) names.push_back(spec.name);
  }
  return names;
}

std::string not_built_yet_error(std::string_view command, std::string_view owner) {
  return "command `" + std::string(command) + "` is not available yet (" + std::string(owner) + ")";
}

bool invoke_handler(const AppHandle& app, Invocation& call) {
  const CommandSpec* spec = find_command(call.command);
  if (spec == nullptr) return false;
  if (spec->kind == CommandKind::Sync) {
    run_call(app, *spec, call.args, call.reply);
  } else {
    app->executor().post(
        [app, spec, args = call.args, reply = call.reply] { run_call(app, *spec, args, reply); });
  }
  return true;
}

InvokeHandler make_invoke_handler(AppHandle app) {
  return [app = std::move(app)](Invocation& call) { return invoke_handler(app, call); };
}

}  // namespace morvane
