#include "app/store_commands.h"

#include "store/history.h"
#include "store/library.h"
#include "util/json_text.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;
const Json kNull = nullptr;

}  // namespace

CommandTable store_commands(App& app) {
  using namespace command_kinds;
  auto get_history_cmd = [&app](const CommandArgs&) -> CommandReply {
    std::vector<Entry> entries = get_history(*app.state().store.lock());
    return json_from_exact_text(entries_json_text(entries, JsonStyle::compact));
  };
  auto delete_entry_cmd = [&app](const CommandArgs& a) -> CommandReply {
    (void)delete_entry(*app.state().store.lock(), a.value<int64_t>("date"),
                       a.value<std::string>("text"));
    return kNull;
  };
  auto clear_history_cmd = [&app](const CommandArgs&) -> CommandReply {
    clear_history(*app.state().store.lock());
    return kNull;
  };
  auto get_library_cmd = [&app](const CommandArgs&) -> CommandReply {
    Library library = get_library(*app.state().store.lock());
    return json_from_exact_text(library_json_text(library));
  };
  auto save_library_cmd = [&app](const CommandArgs& a) -> CommandReply {
    save_library(*app.state().store.lock(), a.optional<std::vector<Replacement>>("replacements"),
                 a.optional<std::vector<Snippet>>("snippets"));
    return kNull;
  };
  auto get_app_rules = [&app](const CommandArgs&) -> CommandReply {
    std::vector<AppRule> rules = app.state().store.lock()->app_rules;
    return json_from_exact_text(app_rules_json_text(rules, JsonStyle::compact));
  };
  auto save_app_rules = [&app](const CommandArgs& a) -> CommandReply {
    auto locked = app.state().store.lock();
    locked->app_rules = a.value<std::vector<AppRule>>("rules");
    save_app_rules_file(*locked);
    return kNull;
  };
  return {
      {"get_history", S, {}, get_history_cmd, {}},
      {"delete_entry", S, {{"date", ArgType::I64}, {"text", kString}}, delete_entry_cmd, {}},
      {"clear_history", S, {}, clear_history_cmd, {}},
      {"get_library", S, {}, get_library_cmd, {}},
      {"save_library",
       S,
       {{"replacements", ArgType::Replacements, kOptional},
        {"snippets", ArgType::Snippets, kOptional}},
       save_library_cmd,
       {}},
      {"get_app_rules", S, {}, get_app_rules, {}},
      {"save_app_rules", S, {{"rules", ArgType::AppRules}}, save_app_rules, {}},
  };
}

}  // namespace morvane
