/*
 * Runs the history, library and app rule commands against real files in the test's data folder.
 * The fixture writes the files and then starts the program; each test sends commands and compares
 * the replies with the files' exact text. Arguments that do not decode must change nothing, while
 * a save that cannot reach the disk must report the failure and still keep the new data in memory.
 * Tests call wait_for_history() before they read history.json after a command.
 */
#include "harness.h"
#include "store/records.h"

namespace morvane::test {
namespace {

class UserDataCommands : public DispatchTest {
 protected:
  void SetUp() override {
    // The first two entries share date and text and differ only in seconds, so a delete by date
    // and text matches both, and 1.5 or 2.0 tells which one went.
    write_file(dir_ / "history.json",
               R"([{"date":9,"text":"same","seconds":1.5,"source":"dictation"},)"
               R"({"date":9,"text":"same","seconds":2.0,"source":"dictation"},)"
               R"({"date":4,"text":"note","seconds":0.0,"source":"note","title":"T"}])");
    // Kept on one line, unlike the indented form the program saves, so an unwanted rewrite would
    // change the bytes even if the rules stayed equal.
    write_file(dir_ / "dictionary.json", R"([{"from": "a", "to": "b"}])");
    write_file(dir_ / "snippets.json", R"([{"trigger": "t", "text": "x"}])");
    start();
  }
};

TEST_F(UserDataCommands, HistoryIsReadAndDeletedNewestMatchFirst) {
  Outcome got = call("get_history");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.value.dump(), file_text("history.json"));  // the file's own compact form

  // Two entries match, but one call removes only the one nearer the front (1.5 seconds); the one
  // with 2.0 stays.
  EXPECT_EQ(call("delete_entry", {{"date", 9}, {"text", "same"}}).value, nullptr);
  wait_for_history();
  EXPECT_EQ(file_text("history.json"),
            R"([{"date":9,"text":"same","seconds":2.0,"source":"dictation"},)"
            R"({"date":4,"text":"note","seconds":0.0,"source":"note","title":"T"}])");

  EXPECT_EQ(call("clear_history").value, nullptr);
  wait_for_history();
  EXPECT_EQ(file_text("history.json"), "[]");
  EXPECT_TRUE(windows_.sent_events().empty());
}

TEST_F(UserDataCommands, UndecodableDeleteLeavesTheHistoryAlone) {
  const std::string before = file_text("history.json");
  // The date is sent as the string "9"; it is refused, not converted to the number 9.
  Outcome out = call("delete_entry", {{"date", "9"}, {"text", "same"}});
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.value.get<std::string>().starts_with("invalid args `date`"));
  // Waits although no write is expected, so that a write started by mistake would land before the
  // comparison.
  wait_for_history();
  EXPECT_EQ(file_text("history.json"), before);
  EXPECT_EQ(call("get_history").value.size(), 3u);
}

TEST_F(UserDataCommands, SaveLibraryChangesOnlyWhatDecodedAndWasGiven) {
  const std::string dictionary = file_text("dictionary.json");
  const std::string snippets = file_text("snippets.json");

  // A valid dictionary beside a snippet without text: nothing changes.
  Outcome bad = call("save_library", {{"replacements", Json::array({{{"from", "c"}, {"to", "d"}}})},
                                      {"snippets", Json::array({{{"trigger", "t"}}})}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.value.get<std::string>().starts_with("invalid args `snippets`"));
  // Both absent, or null: nothing at all.
  EXPECT_EQ(call("save_library").value, nullptr);
  EXPECT_EQ(call("save_library", {{"replacements", nullptr}}).value, nullptr);
  EXPECT_EQ(file_text("dictionary.json"), dictionary);
  EXPECT_EQ(file_text("snippets.json"), snippets);

  // Only snippets: the dictionary file is not written. A two-element array reads as a rule.
  EXPECT_EQ(call("save_library", {{"snippets", Json::array({Json::array({"s", "y"})})}}).value,
            nullptr);
  EXPECT_EQ(file_text("dictionary.json"), dictionary);
  EXPECT_EQ(file_text("snippets.json"),
            "[\n  {\n    \"trigger\": \"s\",\n    \"text\": \"y\"\n  }\n]");
  EXPECT_EQ(call("get_library").value.dump(),
            R"({"replacements":[{"from":"a","to":"b"}],"snippets":[{"trigger":"s","text":"y"}]})");
  EXPECT_TRUE(windows_.sent_events().empty());
}

TEST_F(UserDataCommands, AppRulesAreReplacedWholeWithoutAnEvent) {
  EXPECT_EQ(call("get_app_rules").value, Json::array());
  Json rules = Json::array({{{"exe", "code.exe"}, {"name", "Code"}, {"mode", "code"}}});
  EXPECT_EQ(call("save_app_rules", {{"rules", rules}}).value, nullptr);
  // The reply is a whole record: the two flags and the empty language were not sent, and "mode"
  // moves from third place to last, so the order comes from the writer and not from the input.
  EXPECT_EQ(call("get_app_rules").value.dump(),
            R"([{"exe":"code.exe","name":"Code","lowercase_start":true,)"
            R"("no_trailing_period":true,"language":"","mode":"code"}])");
  EXPECT_TRUE(file_text("app-rules.json").find("\"exe\": \"code.exe\"") != std::string::npos);

  // The missing name is what gets this rule refused; a rule with exe and name but no mode does
  // decode, as the next test shows.
  Outcome bad = call("save_app_rules", {{"rules", Json::array({{{"exe", "x"}}})}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(call("get_app_rules").value.size(), 1u);
  EXPECT_TRUE(windows_.sent_events().empty());
}

// With nothing writable where the data folder was (a file stands there, which stops root too),
// every save command answers the failure to the page instead of null; what the page sent stays
// in force for the running program and is written by the next save that can.
TEST_F(UserDataCommands, SavesThatCannotWriteAnswerTheFailure) {
  namespace fs = std::filesystem;
  const fs::path away = dir_.path().string() + "-away";
  fs::rename(dir_.path(), away);
  write_file(dir_.path(), "not a folder");

  const Json rule = Json::array({{{"from", "c"}, {"to", "d"}}});
  const Json rules = Json::array({{{"exe", "code.exe"}, {"name", "Code"}}});
  // The order matters: delete_entry needs the "note" entry still in memory, and clear_history
  // comes last so that the history ends empty.
  const std::pair<std::string, Json> calls[] = {
      {"save_library", {{"replacements", rule}}},
      {"save_app_rules", {{"rules", rules}}},
      {"delete_entry", {{"date", 4}, {"text", "note"}}},
      {"clear_history", Json::object()},
  };
  for (const auto& [command, args] : calls) {
    Outcome out = call(command, args);
    EXPECT_FALSE(out.ok) << command;
    // is_string() goes first, because get<std::string>() throws on a null reply and would hide
    // which command failed.
    EXPECT_TRUE(out.value.is_string() &&
                out.value.get<std::string>().starts_with("Не удалось сохранить: "))
        << command << ": " << out.value.dump();
  }
  EXPECT_EQ(call("get_library").value["replacements"], rule);
  EXPECT_EQ(call("get_history").value, Json::array());

  // The file has to go first, since a folder cannot be renamed onto a regular file.
  fs::remove(dir_.path());
  fs::rename(away, dir_.path());
  // The same rule is already in memory from the failed save, so this call must write the file
  // although the rule is not new.
  EXPECT_EQ(call("save_library", {{"replacements", rule}}).value, nullptr);
  EXPECT_EQ(file_text("dictionary.json"),
            "[\n  {\n    \"from\": \"c\",\n    \"to\": \"d\"\n  }\n]");
}

}  // namespace
}  // namespace morvane::test
