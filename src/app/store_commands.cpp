#include "app/store_commands.h"

#include "store/history.h"
#include "store/library.h"
#include "util/json_text.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;
const Json kNull = nullptr;

// Null for a save that reached the disk, else its error for the page.
CommandReply replied(const Status& saved) {
  if (!saved) return err(saved.error());
  return kNull;
}

// Waits, without the main lock, for the history write a command queued and answers how it went.
CommandReply history_saved(HistoryWriter& writer) {
  return replied(wait_for_history_save(writer));
}

}  // namespace

CommandTable store_commands(App& app) {
  using namespace command_kinds;
  auto get_history_cmd = [&app](const CommandArgs&) -> CommandReply {
    std::vector<Entry> entries = get_history(*app.state().store.lock());
    return json_from_exact_text(entries_json_text(entries, JsonStyle::compact));
  };
  auto delete_entry_cmd = [&app](const CommandArgs& a) -> CommandReply {
    std::shared_ptr<HistoryWriter> writer;
    {
      auto store = app.state().store.lock();
      if (!delete_entry(*store, a.value<int64_t>("date"), a.value<std::string>("text"))) {
        return kNull;
      }
      writer = store->history_writer;
    }
    return history_saved(*writer);
  };
  auto clear_history_cmd = [&app](const CommandArgs&) -> CommandReply {
    std::shared_ptr<HistoryWriter> writer;
    {
      auto store = app.state().store.lock();
      clear_history(*store);
      writer = store->history_writer;
    }
    return history_saved(*writer);
  };
  auto get_library_cmd = [&app](const CommandArgs&) -> CommandReply {
    Library library = get_library(*app.state().store.lock());
    return json_from_exact_text(library_json_text(library));
  };
  auto save_library_cmd = [&app](const CommandArgs& a) -> CommandReply {
    Status saved = save_library(*app.state().store.lock(),
                                a.optional<std::vector<Replacement>>("replacements"),
                                a.optional<std::vector<Snippet>>("snippets"));
    return replied(saved);
  };
  auto get_app_rules = [&app](const CommandArgs&) -> CommandReply {
    std::vector<AppRule> rules = app.state().store.lock()->app_rules;
    return json_from_exact_text(app_rules_json_text(rules, JsonStyle::compact));
  };
  auto save_app_rules = [&app](const CommandArgs& a) -> CommandReply {
    auto locked = app.state().store.lock();
    locked->app_rules = a.value<std::vector<AppRule>>("rules");
    return replied(save_app_rules_file(*locked));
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
