/*
 * Runs the history and library functions against a DataStore loaded from a temporary folder,
 * checking both the lists in memory and the JSON files on disk. History writes are waited for
 * separately from the call that causes them, so the tests read history.json through
 * saved_history(). Library files are read straight after save_library returns.
 */
#include <gtest/gtest.h>

#include "store/history.h"
#include "store/library.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;

class UserData : public ::testing::Test {
 protected:
  void SetUp() override { store_ = load_data_files(tmp_.path(), clock_); }
  // Settles history writes before the fixture's members, the folder among them, are destroyed.
  void TearDown() override { wait_for_history_writes(store_); }
  fs::path file(const char* name) const { return tmp_.path() / name; }
  std::string saved_history() {
    wait_for_history_writes(store_);
    return read_file(file("history.json"));
  }

  test::TempDir tmp_;
  FakeClock clock_;
  DataStore store_;
};

TEST_F(UserData, AddingToAFullHistoryDropsTheOldest) {
  // Newest first: i = 0 gives date 2000 at the front and i = 1999 gives date 1 at the back. One
  // more entry pushes out date 1, so date 2 ends the list.
  for (int i = 0; i < 2000; ++i) store_.history.push_back(Entry{2000 - i, "old", 0, "note", {}});
  add_history_entry(store_, "новый", 2.5f);
  ASSERT_EQ(store_.history.size(), 2000u);
  EXPECT_EQ(store_.history.front(),
            (Entry{clock_.unix_seconds(), "новый", 2.5f, "dictation", std::nullopt}));
  EXPECT_EQ(store_.history.back().date, 2);  // date 1 was the oldest
  EXPECT_EQ(saved_history(), entries_json_text(store_.history, JsonStyle::compact));
}

TEST_F(UserData, PrivateModeOrNoHistoryKeepsDictationsOutButNotPushes) {
  for (bool private_mode : {true, false}) {
    store_.settings.private_mode = private_mode;
    // Each pass leaves a single reason to refuse the dictation: private mode with saving on, then
    // saving off without private mode.
    store_.settings.save_history = private_mode;  // on while private, off otherwise
    add_history_entry(store_, "secret", 1);
    EXPECT_TRUE(store_.history.empty());
    EXPECT_FALSE(fs::exists(file("history.json")));
  }
  // Saving is still off from the last pass, yet a pushed entry is kept and written.
  push_history_entry(store_, Entry{7, "note", 0, "note", {}});
  EXPECT_EQ(store_.history.size(), 1u);
  EXPECT_EQ(saved_history(), R"([{"date":7,"text":"note","seconds":0.0,"source":"note"}])");
}

TEST_F(UserData, DeleteRemovesOnlyTheNewestMatch) {
  store_.history = {Entry{5, "same", 1, "dictation", {}}, Entry{5, "same", 2, "dictation", {}},
                    Entry{5, "other", 0, "dictation", {}}};
  // "sam" is only the start of the stored text; a match needs the whole text, and a miss writes no
  // file.
  EXPECT_FALSE(delete_entry(store_, 5, "sam"));
  EXPECT_FALSE(fs::exists(file("history.json")));
  EXPECT_TRUE(delete_entry(store_, 5, "same"));
  ASSERT_EQ(store_.history.size(), 2u);
  // Date and text are equal in both entries, so the seconds tell which one went: 1 was in front, 2
  // remains.
  EXPECT_EQ(store_.history[0].seconds, 2.0f);
  EXPECT_EQ(saved_history(), entries_json_text(store_.history, JsonStyle::compact));

  clear_history(store_);
  EXPECT_EQ(saved_history(), "[]");
  clear_history(store_);  // an empty list is written all the same
  // One successful delete and two clears make three saves; the delete that found nothing adds
  // none.
  EXPECT_EQ(store_.history_writer->save_counter.load(), 3u);
}

TEST_F(UserData, SaveLibraryReplacesOnlyTheGivenLists) {
  store_.dictionary = {{"a", "b"}};
  EXPECT_TRUE(save_library(store_, std::nullopt, std::nullopt).ok());
  EXPECT_FALSE(fs::exists(file("dictionary.json")) || fs::exists(file("snippets.json")));

  EXPECT_TRUE(
      save_library(store_, std::nullopt, std::vector<Snippet>{{"t", "x"}, {"t", "x"}}).ok());
  EXPECT_FALSE(fs::exists(file("dictionary.json")));
  EXPECT_EQ(read_file(file("snippets.json")),
            "[\n  {\n    \"trigger\": \"t\",\n    \"text\": \"x\"\n  },\n"
            "  {\n    \"trigger\": \"t\",\n    \"text\": \"x\"\n  }\n]");

  // An empty vector replaces the list with nothing, whereas std::nullopt leaves the list and its
  // file alone.
  EXPECT_TRUE(save_library(store_, std::vector<Replacement>{}, std::nullopt).ok());
  EXPECT_EQ(read_file(file("dictionary.json")), "[]");
  EXPECT_EQ(
      library_json_text(get_library(store_)),
      R"({"replacements":[],"snippets":[{"trigger":"t","text":"x"},{"trigger":"t","text":"x"}]})");
}

}  // namespace
}  // namespace morvane
