/*
 * Runs the data store against real files in a temporary folder: load_data_files fills a DataStore,
 * the tests change it in memory, and the save functions write each kind of data to its own JSON
 * file. The settings and list saves answer with a status at once, while history goes through a
 * writer that has to be waited for before its file is read. The tests pin down the file contents,
 * what happens to files that do not load, failed writes and their retry, and the pruning of old
 * history. A fake clock supplies the time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "platform/sim/system_facts.h"
#include "store/data_store.h"
#include "store/history.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "util/log.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Sorted, because a directory is listed in no fixed order and the tests pick names by position.
std::vector<std::string> file_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The other fields keep their defaults, which show up in the saved text as 0.0 seconds and the
// source "dictation".
Entry entry_at(int64_t date, std::string text) {
  Entry e;
  e.date = date;
  e.text = std::move(text);
  return e;
}

// The data folder lies one level below the temporary one and is not created here, so a first start
// can be tested. Stores are local to each test and are gone before the folder and the clock they
// were loaded with.
class DataFolder : public ::testing::Test {
 protected:
  // Passed to no call, yet the store's messages appear in its snapshot, so it has to exist before
  // anything is logged.
  LogRing log_;
  fs::path dir() const { return tmp_.path() / "data"; }
  DataStore load() { return load_data_files(dir(), clock_); }

  TempDir tmp_;
  FakeClock clock_;
};

TEST_F(DataFolder, FirstStartCreatesTheFolderAndWritesNothing) {
  DataStore store = load();
  EXPECT_TRUE(fs::is_directory(dir()));
  EXPECT_EQ(store.settings, default_settings());
  EXPECT_TRUE(store.history.empty() && store.dictionary.empty() && store.snippets.empty() &&
              store.app_rules.empty());
  EXPECT_TRUE(file_names(dir()).empty());

  // Each save writes its own file only: two saves leave two files, and an empty list is written as
  // "[]" rather than skipped.
  EXPECT_TRUE(save_settings_file(store).ok());
  EXPECT_TRUE(save_dictionary_file(store).ok());
  EXPECT_EQ(read_file(dir() / "settings.json"), settings_file_text(default_settings()));
  EXPECT_EQ(read_file(dir() / "dictionary.json"), "[]");
  EXPECT_EQ(file_names(dir()), (std::vector<std::string>{"dictionary.json", "settings.json"}));
}

TEST_F(DataFolder, SavedFilesLoadBackEqual) {
  DataStore store = load();
  store.settings.duck_volume = -1;
  store.settings.sound_volume = 0.6f;
  // Quotes, a newline and a tab have to survive the JSON escaping in both directions.
  store.settings.vocabulary = "Морвейн, \"кавычки\"\n\t";
  store.dictionary = {{"мор вейн", "Morvane"}};
  store.snippets = {{"подпись", "С уважением"}};
  store.app_rules = {AppRule{"code.exe", "Code", false, true, "en", "code"}};
  store.history = {entry_at(20, "второй"), entry_at(10, "первый")};
  store.history[1].title = "Правка";
  EXPECT_TRUE(save_settings_file(store).ok());
  EXPECT_TRUE(save_dictionary_file(store).ok());
  EXPECT_TRUE(save_snippets_file(store).ok());
  EXPECT_TRUE(save_app_rules_file(store).ok());
  // Gives no status and may return before the file is written; without the wait below, the file
  // could be read too early.
  save_history_file(store);
  wait_for_history_writes(store);

  EXPECT_EQ(read_file(dir() / "dictionary.json"),
            "[\n  {\n    \"from\": \"мор вейн\",\n    \"to\": \"Morvane\"\n  }\n]");
  // History is written without line breaks, unlike the indented dictionary, and a title appears
  // only for the entry that has one.
  EXPECT_EQ(read_file(dir() / "history.json"),
            R"([{"date":20,"text":"второй","seconds":0.0,"source":"dictation"},)"
            R"({"date":10,"text":"первый","seconds":0.0,"source":"dictation","title":"Правка"}])");

  DataStore again = load();
  EXPECT_EQ(again.settings, store.settings);
  EXPECT_EQ(again.dictionary, store.dictionary);
  EXPECT_EQ(again.snippets, store.snippets);
  EXPECT_EQ(again.app_rules, store.app_rules);
  EXPECT_EQ(again.history, store.history);
  // Every file went through a temporary name; none is left behind.
  EXPECT_EQ(file_names(dir()).size(), 5u);
}

TEST_F(DataFolder, RejectedFileIsKeptAsideBeforeTheFirstSave) {
  const std::string bad_settings = R"({"language":"en","speech_lang":"de","onboarded":true})";
  // The first record is good and the second is not; one bad record refuses the whole list, so the
  // loaded history is empty.
  const std::string bad_history = R"([{"date":1,"text":"a","seconds":0},{"date":"x"}])";
  write_file(dir() / "settings.json", bad_settings);
  write_file(dir() / "history.json", bad_history);
  write_file(dir() / "snippets.json", R"({"trigger":"a","text":"b"})");
  DataStore store = load();
  EXPECT_EQ(store.settings, default_settings());
  EXPECT_TRUE(store.history.empty());
  EXPECT_TRUE(store.snippets.empty());
  EXPECT_EQ(file_names(dir()).size(), 3u);  // the load leaves them untouched

  EXPECT_TRUE(save_settings_file(store).ok());
  // Pushing an entry also saves the history, and that first save is what moves the rejected file
  // aside.
  push_history_entry(store, entry_at(5, "new"));
  wait_for_history_writes(store);
  EXPECT_TRUE(save_settings_file(store).ok());  // a second save keeps nothing more

  std::vector<std::string> names = file_names(dir());
  // Three files as before plus two kept aside. A name sorts before the same name with a suffix, so
  // positions 1 and 3 are the history and settings copies.
  ASSERT_EQ(names.size(), 5u);
  const std::regex history_aside(R"(history\.json\.bad-\d{8}-\d{6})");
  const std::regex settings_aside(R"(settings\.json\.bad-\d{8}-\d{6})");
  EXPECT_TRUE(std::regex_match(names[1], history_aside)) << names[1];
  EXPECT_TRUE(std::regex_match(names[3], settings_aside)) << names[3];
  EXPECT_EQ(read_file(dir() / names[1]), bad_history);
  EXPECT_EQ(read_file(dir() / names[3]), bad_settings);
  EXPECT_EQ(read_file(dir() / "settings.json"), settings_file_text(default_settings()));
  EXPECT_EQ(names[4], "snippets.json");  // not saved yet, so not moved either

  std::vector<std::string> log = log_.snapshot();
  // One line per file moved, in the order of the saves: settings, then history. The load, the
  // second settings save and the unsaved snippets add none.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].ends_with("data: settings.json did not load; kept as " + names[3]));
  EXPECT_TRUE(log[1].ends_with("data: history.json did not load; kept as " + names[1]));
}

// Something other than a file under a data file's name once aborted, hung or stalled the start.
// It is rejected like a file that does not parse, and moved aside by the first save.
TEST_F(DataFolder, NonRegularDataFileIsRejectedAndMovedAside) {
  using Make = void (*)(const fs::path&);
  // The lambdas capture nothing and so convert to plain function pointers. A failed assertion
  // inside one leaves only that lambda, not the test.
  for (auto [kind, make] : std::initializer_list<std::pair<const char*, Make>>{
           {"folder", [](const fs::path& p) { fs::create_directory(p); }},
           {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
           {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
       }) {
    SCOPED_TRACE(kind);
    // Every round starts from an empty folder. Removing the old one deletes the link itself and
    // does not touch /dev/zero.
    fs::remove_all(dir());
    fs::create_directories(dir());
    make(dir() / "settings.json");
    make(dir() / "history.json");
    DataStore store = load();
    EXPECT_EQ(store.settings, default_settings());
    EXPECT_TRUE(store.history.empty());

    EXPECT_TRUE(save_settings_file(store).ok());
    push_history_entry(store, entry_at(5, "new"));
    wait_for_history_writes(store);
    std::vector<std::string> names = file_names(dir());
    ASSERT_EQ(names.size(), 4u);
    // The names sort in pairs: 0 and 2 are the newly written files, 1 and 3 the objects moved
    // aside. The check follows links, and /dev/zero is a device, so the moved link does not count
    // as a regular file either.
    for (size_t i : {0u, 2u}) {
      EXPECT_TRUE(fs::is_regular_file(dir() / names[i])) << names[i];
      EXPECT_TRUE(names[i + 1].starts_with(names[i] + ".bad-")) << names[i + 1];
      EXPECT_FALSE(fs::is_regular_file(dir() / names[i + 1])) << names[i + 1];
    }
  }
}

// A process killed mid-write leaves its temporary beside the data file; the next start removes
// those of our own name pattern and nothing else.
TEST_F(DataFolder, StartRemovesTemporariesOfInterruptedWrites) {
  // The suffix is a decimal number; 4294967295 is the largest that fits in 32 bits.
  for (const char* name : {"settings.json.tmp-123", "history.json.tmp-4294967295"}) {
    write_file(dir() / name, "{\"half");
  }
  // These stay: "old" is no number, "12a" ends in a letter, ".tmp-7" has nothing before the
  // suffix, and the last has no suffix at all.
  for (const char* name : {"notes.tmp-old", "my.tmp-12a", ".tmp-7", "settings.json"}) {
    write_file(dir() / name, "{}");
  }
  // Both names fit the pattern, but a folder and a link are not files left by a write, so they
  // stay too.
  fs::create_directory(dir() / "folder.tmp-5");
  fs::create_symlink(dir() / "settings.json", dir() / "link.tmp-9");
  load();
  EXPECT_EQ(file_names(dir()),
            (std::vector<std::string>{".tmp-7", "folder.tmp-5", "link.tmp-9", "my.tmp-12a",
                                      "notes.tmp-old", "settings.json"}));
}

// Also when the program runs as the superuser, who may write any file.
TEST_F(DataFolder, ReadOnlyFileKeepsItsContent) {
  write_file(dir() / "settings.json", "{}");
  // Replacing a file by renaming another over it needs write access to the folder, not to the
  // file, so this mode alone would not protect the content from a save.
  fs::permissions(dir() / "settings.json", fs::perms::owner_read);
  DataStore store = load();
  store.settings.hotkey = "Alt+Q";
  // The save answers success although the file keeps its text; the new hotkey lives only in
  // memory.
  EXPECT_TRUE(save_settings_file(store).ok());
  EXPECT_EQ(read_file(dir() / "settings.json"), "{}");
  EXPECT_EQ(store.settings.hotkey, "Alt+Q");
}

// A save that cannot reach the disk (a full disk, a read-only data folder) answers its failure
// for the page; the file keeps its old content, the change stays in memory, and the next save
// after the disk recovers writes it whole. Each kind of data file is checked, history included.
TEST(DataFolderOnSmallDisk, FailedSavesAreReportedAndRetried) {
  test::TempDir place;
  test::SmallDisk disk(place.path() / "disk", 64 * 1024);
  ASSERT_TRUE(disk.ok());
  // The steps run in a lambda that collects a line for each failed check, so one run shows them
  // all. The store and the clock are gone when it returns. Trouble with the disk itself ends the
  // run early with its own message.
  std::string failures = [&disk]() -> std::string {
    std::string out;
    auto check = [&out](bool ok, const std::string& what) {
      if (!ok) out += what + "\n";
    };
    // A failure counts only if its message starts with the text meant for the user; any other
    // error is reported as a failed check.
    auto failed = [](const Status& s) {
      return !s && s.error().starts_with("Не удалось сохранить: ");
    };
    FakeClock clock;
    const fs::path dir = disk.folder() / "data";
    DataStore store = load_data_files(dir, clock);
    check(save_settings_file(store).ok(), "first settings save");
    push_history_entry(store, entry_at(1, "old"));
    check(wait_for_history_save(*store.history_writer).ok(), "first history save");

    using Break = std::string (test::SmallDisk::*)();
    // Each way pairs the call that breaks the disk with the one that restores it. Both return an
    // error text, empty on success.
    const std::pair<const char*, std::pair<Break, Break>> ways[] = {
        {"full", {&test::SmallDisk::fill, &test::SmallDisk::empty}},
        {"read-only", {&test::SmallDisk::make_read_only, &test::SmallDisk::make_writable}},
    };
    for (const auto& [name, way] : ways) {
      const std::string at = std::string(name) + ": ";
      // Taken while the disk still works, to prove later that the failed saves left both files as
      // they were.
      const std::string settings_before = read_file(dir / "settings.json");
      const std::string history_before = read_file(dir / "history.json");
      if (std::string e = (disk.*way.first)(); !e.empty()) return at + e;
      // Differs in each round, so the settings in memory no longer match the file when the save
      // fails.
      store.settings.hotkey = std::string("Alt+") + name;
      Status settings = save_settings_file(store);
      check(failed(settings), at + "settings save answered " + settings.error());
      check(failed(save_dictionary_file(store)), at + "dictionary save");
      check(failed(save_snippets_file(store)), at + "snippets save");
      check(failed(save_app_rules_file(store)), at + "app rules save");
      push_history_entry(store, entry_at(2, name));
      check(failed(wait_for_history_save(*store.history_writer)), at + "history save");
      check(read_file(dir / "settings.json") == settings_before, at + "settings file changed");
      check(read_file(dir / "history.json") == history_before, at + "history file changed");
      check(store.settings.hotkey == std::string("Alt+") + name, at + "memory lost the change");

      if (std::string e = (disk.*way.second)(); !e.empty()) return at + e;
      check(save_settings_file(store).ok(), at + "settings save after recovery");
      check(read_file(dir / "settings.json") == settings_file_text(store.settings),
            at + "settings file after recovery");
      // A history save writes the whole list, so the entry pushed while the disk was broken
      // reaches the file together with this one.
      push_history_entry(store, entry_at(3, name));
      check(wait_for_history_save(*store.history_writer).ok(), at + "history after recovery");
      check(read_file(dir / "history.json") == entries_json_text(store.history, JsonStyle::compact),
            at + "history file after recovery");
    }
    return out;
  }();
  EXPECT_EQ(failures, "");
}

// A record may be an object or an array of its two fields, even mixed in one list. Anything else
// empties the whole list: the fourth case has one good record and one without "to", and loads 0
// rules, not 1.
TEST_F(DataFolder, ListFilesAcceptOnlyArraysOfGoodRecords) {
  struct Case {
    std::string content;
    size_t rules;
  } cases[] = {
      {R"([{"from":"a","to":"b"},["c","d"]])", 2},
      {R"({"from":"a","to":"b"})", 0},
      {"null", 0},
      {R"([{"from":"a","to":"b"},{"from":"c"}])", 0},
      {R"([["a","b","c"]])", 0},
      // A field written twice is an error; a key twice inside an unknown field's value is not.
      {R"([{"from":"a","to":"b","from":"c"}])", 0},
      {R"([{"from":"a","to":"b","note":{"x":1,"x":2}}])", 1},
  };
  for (const Case& c : cases) {
    write_file(dir() / "dictionary.json", c.content);
    EXPECT_EQ(load().dictionary.size(), c.rules) << c.content;
  }
}

// The theme name is matched with its case, so "Sunset" stays as it is. A load does not write the
// replacement back, which is why the file still says "sunset".
TEST_F(DataFolder, SunsetThemeBecomesGraphiteInMemoryOnly) {
  write_file(dir() / "settings.json", R"({"theme":"sunset"})");
  EXPECT_EQ(load().settings.theme, "graphite");
  EXPECT_EQ(read_file(dir() / "settings.json"), R"({"theme":"sunset"})");
  write_file(dir() / "settings.json", R"({"theme":"Sunset"})");
  EXPECT_EQ(load().settings.theme, "Sunset");
}

TEST_F(DataFolder, BurstOfHistorySavesLeavesTheLastList) {
  DataStore store = load();
  for (int i = 0; i < 10; ++i) push_history_entry(store, entry_at(i, "n" + std::to_string(i)));
  wait_for_history_writes(store);
  EXPECT_EQ(read_file(dir() / "history.json"),
            entries_json_text(store.history, JsonStyle::compact));
  // Each push counts one save, so the latest number is 10. The direct call below carries 3, which
  // is out of date, and its "[]" must not replace the list.
  EXPECT_EQ(store.history_writer->save_counter.load(), 10u);

  // A writer whose save was superseded writes nothing.
  write_history_if_latest(*store.history_writer, dir() / "history.json", "[]", 3,
                          clock_.wall_now());
  EXPECT_NE(read_file(dir() / "history.json"), "[]");
}

// One day is 86,400 seconds: an entry exactly that old stays, one of 86,401 seconds goes. The fake
// clock stands still, so the edge can be tested to the second.
TEST_F(DataFolder, RetentionKeepsTheCutoffSecond) {
  const int64_t now = clock_.unix_seconds();
  write_file(dir() / "settings.json", R"({"retention_days":1})");
  write_file(
      dir() / "history.json",
      entries_json_text({entry_at(now, "a"), entry_at(now - 86400, "b")}, JsonStyle::compact));
  DataStore kept = load();
  wait_for_history_writes(kept);
  EXPECT_EQ(kept.history.size(), 2u);
  EXPECT_EQ(kept.history_writer->save_counter.load(), 0u);  // nothing dropped, nothing written

  // Added straight to the list, which saves nothing; prune_history has to drop the entry and write
  // the file.
  kept.history.push_back(entry_at(now - 86401, "c"));
  prune_history(kept);
  wait_for_history_writes(kept);
  ASSERT_EQ(kept.history.size(), 2u);
  EXPECT_EQ(kept.history[1].text, "b");
  EXPECT_EQ(read_file(dir() / "history.json"), entries_json_text(kept.history, JsonStyle::compact));
}

// With no data folder known the answer is an error, not a relative path; once one is set, the
// identifier is appended to it.
TEST(UserDataDir, IsTheSystemsDataFolderJoinedWithTheIdentifier) {
  // Which folder the system names (XDG_DATA_HOME, else ~/.local/share) is the platform's rule.
  sim::SimSystemFacts facts;
  EXPECT_FALSE(user_data_dir(facts).ok());
  facts.set_folder(KnownFolder::Data, "/x/data");
  EXPECT_EQ(user_data_dir(facts).value(), fs::path("/x/data/app.morvane.desktop"));
}

}  // namespace
}  // namespace morvane
