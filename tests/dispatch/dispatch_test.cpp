/*
 * Checks the host's command table from two sides. One test scans the sources under ui with regular
 * expressions and compares the calls it finds with the arguments each command declares. Others
 * send calls through the dispatcher and compare the settled Outcome: whether the name was known,
 * the reply or error text, and the thread that answered. Calls come after start(), which builds
 * the state; the table can be read without it.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>

#include "harness.h"
#include "update/update_commands.h"

namespace morvane::test {
namespace {

// A call `invoke('name', {key: value, ...})` in a page's source.
struct PageCall {
  std::string file;
  std::string command;
  std::optional<std::vector<std::string>> keys;  // none when the arguments are no plain literal
};

// The argument keys of a flat object literal's inside: `a: 1, b, c: x`.
std::vector<std::string> literal_keys(const std::string& inside) {
  std::vector<std::string> keys;
  // The lookahead leaves the comma unread, so the next match can begin with it. In `a: 1, b, c: x`
  // the matches start at `a`, `, b` and `, c`; the value 1 is skipped because a key must follow
  // the start or a comma.
  static const std::regex key(R"((?:^|,)\s*['"]?([A-Za-z_$][\w$]*)['"]?\s*(?=:|,|$))");
  for (auto it = std::sregex_iterator(inside.begin(), inside.end(), key);
       it != std::sregex_iterator(); ++it) {
    keys.push_back((*it)[1]);
  }
  return keys;
}

std::vector<PageCall> page_calls() {
  namespace fs = std::filesystem;
  // Group 1 is the command name and group 2 the argument text. The first alternative takes an
  // object literal without inner braces, the second any other expression up to the closing
  // parenthesis; with no argument at all group 2 is empty.
  static const std::regex call(
      R"(invoke\(\s*['"]([a-z_]+)['"]\s*(?:,\s*(\{[^{}]*\}|[^)\s][^)]*))?\))");
  std::vector<PageCall> calls;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(MORVANE_SOURCE_DIR) / "ui")) {
    std::string ext = entry.path().extension().string();
    if (ext != ".js" && ext != ".html") continue;
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call);
         it != std::sregex_iterator(); ++it) {
      // The key list starts out empty rather than absent: a call without arguments is known to
      // pass no keys, so a required argument is still reported for it.
      PageCall c{entry.path().filename().string(), (*it)[1], std::vector<std::string>{}};
      std::string args = (*it)[2];
      if (!args.empty() && args.front() == '{') {
        // The outer braces are cut off, as literal_keys expects only the inside.
        c.keys = literal_keys(args.substr(1, args.size() - 2));
      } else if (!args.empty()) {
        // A variable or other expression hides its keys from a text scan, so only the command name
        // can be checked for this call.
        c.keys.reset();
      }
      calls.push_back(std::move(c));
    }
  }
  return calls;
}

// The pages and the host agree: every command a page calls exists, every key it passes is one
// the command declares, and every required argument is passed.
TEST_F(DispatchTest, EveryCommandAPageCallsExistsAndTakesItsArguments) {
  start();
  std::vector<PageCall> calls = page_calls();
  // With no calls found the loop below would pass without checking anything, for instance after a
  // change in how pages write their calls.
  ASSERT_FALSE(calls.empty());
  for (const PageCall& c : calls) {
    const CommandSpec* spec = app_->dispatcher().find(c.command);
    // This must stop the test, because spec is dereferenced below.
    ASSERT_NE(spec, nullptr) << c.file << " calls unknown command " << c.command;
    if (!c.keys) continue;
    std::set<std::string> declared;
    // One pass over the declared arguments does two jobs: it finds required ones the page leaves
    // out and gathers the names for the reverse check.
    for (const ArgSpec& arg : spec->args) {
      declared.emplace(arg.name);
      bool passed = std::find(c.keys->begin(), c.keys->end(), arg.name) != c.keys->end();
      EXPECT_TRUE(arg.optional || passed) << c.file << ": " << c.command << " needs " << arg.name;
    }
    for (const std::string& key : *c.keys) {
      EXPECT_TRUE(declared.count(key)) << c.file << ": " << c.command << " takes no " << key;
    }
  }
}

TEST_F(DispatchTest, EachCommandNameBelongsToOneTable) {
  // insert() returns false in second when the name is already in the set, which marks the repeated
  // declaration.
  std::set<std::string_view> names;
  for (const CommandSpec& spec : app_->dispatcher().table()) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name << " declared twice";
  }
}

using Dispatch = DispatchTest;

TEST_F(Dispatch, MatchesNamesExactly) {
  start();
  // Each name is off from get_state by letter case, a space or a lost letter, or is empty. The
  // last call shows that the exact name is known, so the refusals come from the spelling.
  for (const char* name : {"Get_state", "get_state ", " get_state", "GET_STATE", "get_stat", ""}) {
    EXPECT_FALSE(call(name).handled) << '"' << name << '"';
  }
  EXPECT_TRUE(call("get_state").handled);
}

TEST_F(Dispatch, ReportsTheFirstArgumentThatDoesNotDecode) {
  start();
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // The delete_entry cases show the order: with both arguments absent the error names date, and
  // once date is valid it names text. An absent key and an explicit null give different messages,
  // and a bad element or field inside an argument is reported under the argument's own name.
  const Case cases[] = {
      {"delete_entry", Json::object(),
       "invalid args `date` for command `delete_entry`: command delete_entry missing required "
       "key date"},
      {"delete_entry",
       {{"date", "5"}},
       "invalid args `date` for command `delete_entry`: invalid type: string \"5\", expected i64"},
      {"delete_entry",
       {{"date", 5}},
       "invalid args `text` for command `delete_entry`: command delete_entry missing required "
       "key text"},
      {"delete_entry",
       {{"date", 5}, {"text", nullptr}},
       "invalid args `text` for command `delete_entry`: invalid type: null, expected a string"},
      {"set_autostart",
       {{"on", 1}},
       "invalid args `on` for command `set_autostart`: invalid type: integer `1`, expected a "
       "boolean"},
      {"media_export",
       {{"id", -1}, {"kind", "md"}},
       "invalid args `id` for command `media_export`: invalid value: integer `-1`, expected u64"},
      {"media_add_files",
       {{"paths", {"a", 2}}},
       "invalid args `paths` for command `media_add_files`: invalid type: integer `2`, expected a "
       "string"},
      {"preview_panel",
       {{"transparency", "0.5"}},
       "invalid args `transparency` for command `preview_panel`: invalid type: string \"0.5\", "
       "expected f64"},
      {"save_settings", Json::object(),
       "invalid args `settings` for command `save_settings`: command save_settings missing "
       "required key settings"},
      {"save_settings",
       {{"settings", {{"sounds", "yes"}}}},
       "invalid args `settings` for command `save_settings`: invalid type: string \"yes\", "
       "expected a boolean"},
  };
  for (const Case& c : cases) {
    Outcome out = call(c.command, c.args);
    // A decoding error counts as handled: the command was found and its reply settled with an
    // error, unlike an unknown name, which leaves handled false.
    EXPECT_TRUE(out.handled && !out.ok) << c.command;
    EXPECT_EQ(out.value, c.error) << c.command << " " << c.args.dump();
  }
}

TEST_F(Dispatch, EveryCommandIsBuilt) {
  start();
  for (const CommandSpec& spec : app_->dispatcher().table()) {
    // An entry can declare a name and arguments and still have an empty run, which would fail only
    // when called.
    EXPECT_TRUE(spec.run) << spec.name;
  }
}

TEST_F(Dispatch, ANullOptionalArgumentIsTheSameCallAsNone) {
  start();  // no microphone and no output: the meeting cannot start either way
  const std::string refusal = "Не удалось начать запись: нет ни микрофона, ни звука компьютера";
  // Both calls must get as far as the command's own refusal. Were null decoded as a value, the
  // second would end in an invalid args error instead, as a null text does for delete_entry.
  EXPECT_EQ(call("meeting_toggle_cmd").value, refusal);
  EXPECT_EQ(call("meeting_toggle_cmd", {{"callApp", nullptr}}).value, refusal);
}

TEST_F(Dispatch, SynchronousCommandsRunInTheCallAsynchronousOnesOnTheExecutor) {
  start();
  // The answer is set before the call, because the dialog is asked for while save_report runs on
  // another thread.
  sim_.dialogs.answer_save(std::nullopt);  // the user cancels the save dialog
  Outcome sync = call("get_autostart");
  Outcome async = call("save_report");
  // settled_on is taken inside the reply callback, so it names the thread that ran it and not the
  // one waiting in call().
  EXPECT_EQ(sync.settled_on, std::this_thread::get_id());
  EXPECT_NE(async.settled_on, std::this_thread::get_id());
  EXPECT_TRUE(async.ok);
  // Cancelling is a normal result: the reply succeeds with false and carries no error text.
  EXPECT_EQ(async.value, false);
}

TEST_F(Dispatch, UpdateCommandsWaitForTheUpdateCycle) {
  start();
  Outcome out = call("update_install");
  EXPECT_FALSE(out.ok);
  // The command is known and settles with an error that names it.
  EXPECT_EQ(out.value, update_cycle_not_started_error("update_install"));
  EXPECT_EQ(call("debug_restart_prompt").value, nullptr);
}

}  // namespace
}  // namespace morvane::test
