#include "store/history_read.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "store/data_store.h"
#include "store/history.h"
#include "support/temp_dir.h"
#include "util/json_read.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr int64_t kNoCutoff = std::numeric_limits<int64_t>::min();
constexpr size_t kLimit = size_t{1} << 20;

Entry entry(int64_t date, std::string text, std::string source = "dictation",
            float seconds = 1.5f) {
  Entry e;
  e.date = date;
  e.text = std::move(text);
  e.seconds = seconds;
  e.source = std::move(source);
  return e;
}

// A varied history, newest first: every source, a title, texts with several words and none, two
// entries a day apart.
std::vector<Entry> varied_history() {
  std::vector<Entry> list;
  const int64_t start = 1'700'000'000;
  const char* sources[] = {"dictation", "note", "file", "link"};
  for (int i = 0; i < 23; ++i) {
    Entry e = entry(start - i * 7'000,
                    "слово " + std::string(i % 4, 'x') + "  и\tещё " + std::to_string(i),
                    sources[i % 4], 0.25f * i);
    if (i % 5 == 0) e.title = "Правка: " + std::to_string(i);
    if (i == 7) e.text = " \n ";
    list.push_back(std::move(e));
  }
  return list;
}

// What the whole-document reading makes of a file: the decoded list, or nothing when refused.
std::optional<std::vector<Entry>> read_whole(const std::string& text) {
  Result<nlohmann::ordered_json> parsed = parse_json(text, kUserFileReading);
  if (!parsed) return std::nullopt;
  Result<std::vector<Entry>> list = decode_entries(*parsed, KeyOrder::as_written);
  if (!list) return std::nullopt;
  return std::move(list).value();
}

class HistoryReadTest : public ::testing::Test {
 protected:
  fs::path file() const { return tmp_.path() / "history.json"; }
  Result<HistoryRead> read(const std::string& text, size_t keep, int64_t cutoff = kNoCutoff) {
    write_file(file(), text);
    return read_history_file(file(), keep, cutoff, kLimit);
  }
  TempDir tmp_;
};

// In both written forms, for every split point: the kept entries are the whole reading's first
// ones, and the figures of the rest are those the whole reading's rest gives.
TEST_F(HistoryReadTest, KeepsTheFirstEntriesAndCountsTheRestAsTheWholeReadingDoes) {
  const std::vector<Entry> list = varied_history();
  for (JsonStyle style : {JsonStyle::pretty, JsonStyle::compact}) {
    const std::string text = entries_json_text(list, style);
    ASSERT_EQ(read_whole(text), list);
    for (size_t keep : {size_t{0}, size_t{1}, size_t{10}, list.size(), list.size() + 5}) {
      Result<HistoryRead> got = read(text, keep);
      ASSERT_TRUE(got.ok()) << got.error();
      size_t n = std::min(keep, list.size());
      EXPECT_EQ(got->kept, std::vector<Entry>(list.begin(), list.begin() + n)) << keep;
      HistoryFigures expected;
      for (size_t i = n; i < list.size(); ++i) expected.add(list[i]);
      EXPECT_EQ(got->past_kept, expected) << keep;
      EXPECT_FALSE(got->pruned);
    }
  }
}

TEST_F(HistoryReadTest, FiguresCountWordsAndSecondsOfDictationsAndNotesOnly) {
  HistoryFigures f;
  f.add(entry(1'700'000'000, "раз два\u00a0три", "dictation", 2.5f));
  f.add(entry(1'700'000'100, " четыре ", "note", 1.0f));
  f.add(entry(1'699'000'000, "не считается вовсе", "file", 60.0f));
  f.add(entry(1'600'000'000, "пять шесть", "dictation", 0.5f));
  EXPECT_EQ(f.entries, 4u);
  EXPECT_EQ(f.words, 6u);
  EXPECT_DOUBLE_EQ(f.seconds, 4.0);
  EXPECT_EQ(f.oldest_date, 1'600'000'000);
  const int64_t day = local_day_start(1'700'000'000);
  EXPECT_LE(day, 1'700'000'000);
  EXPECT_GT(day, 1'700'000'000 - 86'400);
  EXPECT_EQ(local_day_start(day), day);
  const std::map<int64_t, uint64_t> by_day = {{local_day_start(1'600'000'000), 2},
                                              {local_day_start(1'700'000'100), 4}};
  EXPECT_EQ(f.words_by_day, by_day);
}

// Every file the whole reading refuses is refused, and every one it takes is read the same: the
// entry form the program writes (read without the JSON parser), its near misses (left to it)
// and malformed files.
TEST_F(HistoryReadTest, RefusesExactlyWhatTheWholeReadingRefuses) {
  const std::string good = R"({"date":1,"text":"a","seconds":0})";
  auto entry_with = [](std::string date, std::string text, std::string seconds) {
    return R"([{"date":)" + date + R"(,"text":)" + text + R"(,"seconds":)" + seconds +
           R"(,"source":"note"}])";
  };
  std::string deep = R"([{"date":1,"text":"a","seconds":0,"x":)";
  for (int i = 0; i < 300; ++i) deep += "[";
  for (int i = 0; i < 300; ++i) deep += "]";
  deep += "}]";
  const std::string cases[] = {
      "[]",
      " [ ] \n",
      "[" + good + "]",
      "[" + good + "," + R"([2,"b",1.5,"note",null])" + "]",
      R"([{"date":1,"text":"a","seconds":0,"extra":{"k":1,"k":2}}])",  // deep twice: last wins
      R"([[1,"a",0,"note",null,7]])",                                  // too many fields
      R"([[1,"a"]])",                                                  // too few
      R"([{"date":1,"text":"a","seconds":0,"date":2}])",               // a field twice
      R"([{"date":1,"text":"a"}])",                                    // missing seconds
      R"([{"date":"1","text":"a","seconds":0}])",
      R"([{"text":"a","date":1,"seconds":0,"source":"file"}])",
      R"([{"date":1,"text":"a]b,c}","seconds":0,"x":[1,{"y":"]"}]}])",
      "[\n  {\n    \"date\" : 7 ,\n    \"text\" : \"b\",\n    \"seconds\" : 2.5,\n    \"source\" : "
      "\"link\",\n    \"title\" : null\n  }\n]",
      R"([{"date":1,"text":"a","seconds":0,"source":"x","title":"t"}])",
      R"([{"date":1,"text":"a","seconds":0,"source":"x","title":null,"title":"t"}])",
      R"([{"date":1,"text":"a","seconds":0,"source":"x"} x])",
      entry_with("-0", R"("a")", "-0"),
      entry_with("-5", R"("a")", "-0.0"),
      entry_with("1", R"("a")", "0.1"),
      entry_with("1", R"("a")", "0.30000000000000004"),
      entry_with("1", R"("a")", "1e2"),
      entry_with("1", R"("a")", "123456789012345678"),
      entry_with("1", R"("a")", "12345678901234567890"),
      entry_with("1", R"("a")", "1."),
      entry_with("01", R"("a")", "0"),
      entry_with("9223372036854775807", R"("a")", "0"),
      entry_with("9223372036854775808", R"("a")", "0"),
      entry_with("-9223372036854775808", R"("a")", "0"),
      entry_with("1.0", R"("a")", "0"),
      entry_with("1", R"("a\"b\u0451")", "0"),
      entry_with("1", "\"a\x01\"", "0"),
      entry_with("1", "\"a\x7F\xD1\x91\xEF\xBF\xBE\"", "0"),
      entry_with("1", "\"\xC0\xAF\"", "0"),      // an overlong form
      entry_with("1", "\"\xED\xA0\x80\"", "0"),  // a surrogate
      entry_with("1", "\"\xF4\x90\x80\x80\"", "0"),
      entry_with("1", R"("a)", "0"),
      "[" + good + ",5]",
      "[" + good + ",null]",
      "[" + good + ",]",
      "[," + good + "]",
      "[" + good + "]]",
      "[" + good + "}",
      good,
      "null",
      "5",
      "\"text\"",
      "",
      "   ",
      "[",
      "[" + good,
      "[" + good + "] x",
      "[" + good + "][]",
      "\xEF\xBB\xBF[" + good + "]",
      "\xEF[]",
      std::string("[") + good + std::string(1, '\0') + "]",
      std::string("[]") + std::string(1, '\0'),
      "[{\"date\":1,\"text\":\"\xC3\x28\",\"seconds\":0}]",
      deep,
  };
  for (const std::string& text : cases) {
    std::optional<std::vector<Entry>> whole = read_whole(text);
    Result<HistoryRead> streamed = read(text, 100);
    ASSERT_EQ(streamed.ok(), whole.has_value()) << text;
    if (whole) {
      EXPECT_EQ(streamed->kept, *whole) << text;
    }
  }
}

TEST_F(HistoryReadTest, RefusesWhatIsNoRegularFileOrTooLong) {
  fs::create_directory(file());
  EXPECT_FALSE(read_history_file(file(), 1, kNoCutoff, kLimit).ok());
  fs::remove(file());
  write_file(file(), "[" + std::string(100'000, ' ') + "]");
  EXPECT_TRUE(read_history_file(file(), 1, kNoCutoff, 100'002).ok());
  EXPECT_FALSE(read_history_file(file(), 1, kNoCutoff, 100'001).ok());
  EXPECT_FALSE(read_history_file(tmp_.path() / "missing.json", 1, kNoCutoff, kLimit).ok());
}

// Entries older than the cutoff are neither kept nor counted, wherever they stand.
TEST_F(HistoryReadTest, LeavesOutEntriesOlderThanTheCutoff) {
  const std::vector<Entry> list = {entry(50, "a"), entry(9, "old"), entry(40, "b"),
                                   entry(10, "c d"), entry(5, "older")};
  Result<HistoryRead> got = read(entries_json_text(list, JsonStyle::compact), 2, 10);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->kept, (std::vector<Entry>{list[0], list[2]}));
  EXPECT_EQ(got->past_kept.entries, 1u);
  EXPECT_EQ(got->past_kept.words, 2u);
  EXPECT_TRUE(got->pruned);
  got = read(entries_json_text(list, JsonStyle::compact), 2, 5);
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got->pruned);
}

class LongHistoryFolder : public ::testing::Test {
 protected:
  fs::path dir() const { return tmp_.path() / "data"; }
  // A history file of kHistoryLimit + `extra` dictations, newest first, one a minute.
  std::vector<Entry> write_long_history(size_t extra) {
    std::vector<Entry> list;
    for (size_t i = 0; i < kHistoryLimit + extra; ++i) {
      list.push_back(entry(clock_.unix_seconds() - 60 * static_cast<int64_t>(i), "два слова"));
    }
    fs::create_directories(dir());
    write_file(dir() / "history.json", entries_json_text(list, JsonStyle::compact));
    return list;
  }
  TempDir tmp_;
  FakeClock clock_;
};

// The load keeps what the program keeps and leaves the file alone; the next save writes the kept
// list, and the older entries' figures go with them.
TEST_F(LongHistoryFolder, LoadKeepsTheNewestAndTheNextSaveDropsTheOlderFigures) {
  const std::vector<Entry> list = write_long_history(3);
  const std::string text = read_file(dir() / "history.json");
  DataStore store = load_data_files(dir(), clock_);
  EXPECT_EQ(store.history, std::vector<Entry>(list.begin(), list.begin() + kHistoryLimit));
  EXPECT_EQ(store.older_history.entries, 3u);
  EXPECT_EQ(store.older_history.words, 6u);
  wait_for_history_writes(store);
  EXPECT_EQ(read_file(dir() / "history.json"), text);

  push_history_entry(store, entry(clock_.unix_seconds(), "новая"));
  wait_for_history_writes(store);
  EXPECT_EQ(store.older_history, HistoryFigures{});
  EXPECT_EQ(read_file(dir() / "history.json"),
            entries_json_text(store.history, JsonStyle::compact));
  EXPECT_EQ(store.history.size(), kHistoryLimit);
}

// A retention that reaches only the older entries still rewrites the file without them.
TEST_F(LongHistoryFolder, RetentionDueForTheOlderEntriesSavesTheList) {
  write_long_history(2);
  DataStore store = load_data_files(dir(), clock_);
  ASSERT_EQ(store.older_history.entries, 2u);
  store.settings.retention_days = 2;
  prune_history(store);
  wait_for_history_writes(store);
  EXPECT_EQ(store.older_history.entries, 2u);  // all within two days: nothing due
  EXPECT_EQ(store.history_writer->save_counter.load(), 0u);

  // The entry at index 2000 is 120,000 s old, the last kept one 119,940 s: two days less
  // 52,830 s later the cutoff falls between them.
  clock_.advance(std::chrono::seconds(52'830));
  prune_history(store);
  wait_for_history_writes(store);
  EXPECT_EQ(store.older_history, HistoryFigures{});
  EXPECT_EQ(store.history.size(), kHistoryLimit);
  EXPECT_EQ(read_file(dir() / "history.json"),
            entries_json_text(store.history, JsonStyle::compact));
}

}  // namespace
}  // namespace morvane
