#include "app/store_commands.h"

#include "command/typed_command.h"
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

// The home page's figures of the history file's entries past the list, which the page adds to the
// figures of the list: {"entries", "words", "seconds", "days": [[local midnight, words], ...]}.
std::string older_history_text(const HistoryFigures& figures) {
  JsonWriter w(JsonStyle::compact);
  w.begin_object();
  w.key("entries").unsigned_integer(figures.entries);
  w.key("words").unsigned_integer(figures.words);
  w.key("seconds").f64(figures.seconds);
  w.key("days").begin_array();
  for (const auto& [day, words] : figures.words_by_day) {
    w.begin_array().integer(day).unsigned_integer(words).end_array();
  }
  w.end_array().end_object();
  return w.take();
}
// A history entry by its date and text.
struct EntryArgs {
  int64_t date = 0;
  std::string text;
  static constexpr auto args() {
    return std::tuple{arg("date", &EntryArgs::date), arg("text", &EntryArgs::text)};
  }
};

// Either list, or both; a list not given stays as it is.
struct LibraryArgs {
  std::optional<std::vector<Replacement>> replacements;
  std::optional<std::vector<Snippet>> snippets;
  static constexpr auto args() {
    return std::tuple{arg("replacements", &LibraryArgs::replacements),
                      arg("snippets", &LibraryArgs::snippets)};
  }
};

struct RulesArgs {
  std::vector<AppRule> rules;
  static constexpr auto args() { return std::tuple{arg("rules", &RulesArgs::rules)}; }
};

}  // namespace

CommandTable store_commands(App& app) {
  using namespace command_kinds;
  auto get_history_cmd = [&app](const CommandArgs&) -> CommandReply {
    std::vector<Entry> entries = get_history(*app.state().store.lock());
    return json_from_exact_text(entries_json_text(entries, JsonStyle::compact));
  };
  auto get_history_figures_cmd = [&app](const CommandArgs&) -> CommandReply {
    HistoryFigures figures = app.state().store.lock()->older_history;
    return json_from_exact_text(older_history_text(figures));
  };
  auto delete_entry_cmd = [&app](const EntryArgs& a) -> CommandReply {
    std::shared_ptr<HistoryWriter> writer;
    {
      auto store = app.state().store.lock();
      if (!delete_entry(*store, a.date, a.text)) {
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
  auto save_library_cmd = [&app](const LibraryArgs& a) -> CommandReply {
    Status saved = save_library(*app.state().store.lock(), a.replacements, a.snippets);
    return replied(saved);
  };
  auto get_app_rules = [&app](const CommandArgs&) -> CommandReply {
    std::vector<AppRule> rules = app.state().store.lock()->app_rules;
    return json_from_exact_text(app_rules_json_text(rules, JsonStyle::compact));
  };
  auto save_app_rules = [&app](const RulesArgs& a) -> CommandReply {
    auto locked = app.state().store.lock();
    locked->app_rules = a.rules;
    return replied(save_app_rules_file(*locked));
  };
  return {
      {"get_history", S, {}, get_history_cmd},
      {"get_history_figures", S, {}, get_history_figures_cmd},
      typed_command<EntryArgs>("delete_entry", S, delete_entry_cmd),
      {"clear_history", S, {}, clear_history_cmd},
      {"get_library", S, {}, get_library_cmd},
      typed_command<LibraryArgs>("save_library", S, save_library_cmd),
      {"get_app_rules", S, {}, get_app_rules},
      typed_command<RulesArgs>("save_app_rules", S, save_app_rules),
  };
}

}  // namespace morvane
