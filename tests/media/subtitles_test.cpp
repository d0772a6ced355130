/*
 * Pins down how timed transcript segments become paragraph text and numbered SRT cues, and how cue
 * times and subtitle files are read back into segments. Most tests are tables that compare exact
 * output, so each rounding rule, length limit and line break counts as part of the contract. The
 * SRT tests go through build_srt, whose second argument selects short captions, while wrapping,
 * word grouping and time formatting are also checked on their own. The cases sit on both sides of
 * a limit where they can, so a changed comparison shows up as a failed row.
 */
#include "media/subtitles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/subtitle_file.h"

namespace morvane {
namespace {

using Segs = std::vector<TranscriptSegment>;

std::string repeat(std::string_view word, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += word;
  return out;
}

TEST(Paragraphs, Cases) {
  struct Case {
    const char* name;
    Segs segments;
    std::string expected;
  };
  // Both strings end in a full stop and the next segment follows with no gap, so length alone
  // decides the break. The stop is counted: 699 + 1 = 700 characters continue the paragraph, and
  // 700 + 1 = 701 close it.
  const std::string p700 = repeat("a", 699) + ".";
  const std::string p701 = repeat("a", 700) + ".";
  // A long gap breaks only after a sentence end, which is why "One," runs on across 99 seconds. A
  // blank segment is dropped before gaps are measured: from the end of "One." at 1 to 2.4 is 1.4
  // s, under the 1.5 s limit.
  const Case cases[] = {
      {"empty", {}, "\n"},
      {"only blanks", {{" \t", 0, 1}, {"\u00a0", 1, 2}}, "\n"},
      {"gap of 1.5 s after a sentence", {{"One.", 0, 1}, {"Two", 2.5, 3}}, "One.\n\nTwo\n"},
      {"gap of 1.49 s", {{"One.", 0, 1}, {"Two", 2.49, 3}}, "One. Two\n"},
      {"blank segment is invisible to the gap",
       {{"One.", 0, 1}, {" ", 1, 10}, {"Two", 2.4, 3}},
       "One. Two\n"},
      {"no sentence end never breaks", {{"One,", 0, 1}, {"two", 100, 101}}, "One, two\n"},
      {"700 characters continue", {{p700, 0, 1}, {"Next", 1, 2}}, p700 + " Next\n"},
      {"701 characters close", {{p701, 0, 1}, {"Next", 1, 2}}, p701 + "\n\nNext\n"},
      {"ellipsis and trim",
       {{"  Wait…  ", 0, 1}, {"Go!", 5, 6}, {"Now", 9, 10}},
       "Wait…\n\nGo!\n\nNow\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(segments_to_paragraphs(c.segments), c.expected) << c.name;
}

TEST(SrtTime, Cases) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Times are rounded to whole milliseconds before they are split into fields, so 59.9996 becomes
  // 60000 ms and carries into the minute instead of printing 60 seconds. Negative and NaN input
  // gives zero, and hours grow past two digits: 360000 / 3600 = 100.
  const Case cases[] = {{3723.4567, "01:02:03,457"}, {59.9996, "00:01:00,000"},
                        {-1, "00:00:00,000"},        {std::nan(""), "00:00:00,000"},
                        {360000, "100:00:00,000"},   {0.0005, "00:00:00,001"}};
  for (const Case& c : cases) EXPECT_EQ(srt_time(c.seconds), c.text) << c.seconds;
}

TEST(WrapCueText, Cases) {
  const std::string word49 = repeat("x", 49);
  struct Case {
    std::string text;
    size_t width;
    std::string expected;
  };
  // Text without a usable break stays on one line even when it is wider than the limit: splitting
  // before "z" would still leave 49 characters. The last row shows balanced lines of 27 and 27
  // characters, where filling the first line up to 42 would have given 39 and 15.
  const Case cases[] = {
      {repeat("y", 80), 42, repeat("y", 80)},
      {word49 + " z", 42, word49 + " z"},
      {"abcd efgh", 4, "abcd\nefgh"},
      {"short", 42, "short"},
      {"one two three four five six seven eight nine ten eleven", 42,
       "one two three four five six\nseven eight nine ten eleven"},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_cue_text(c.text, c.width), c.expected) << c.text;
}

TEST(BuildSrt, EmptyAndBlankGiveNothing) {
  EXPECT_EQ(build_srt({}, false), "");
  EXPECT_EQ(build_srt({{"  ", 0, 1}}, true), "");
}

TEST(BuildSrt, SingleCueSegmentsKeepTheirTimes) {
  // 40 + 1 + 43 = 84 characters, shown for 6.9 s, still make a single cue that keeps the segment's
  // own times. It is wrapped at its only space.
  const std::string text84 = repeat("a", 40) + " " + repeat("b", 43);
  EXPECT_EQ(build_srt({{text84, 1, 7.9}}, false),
            "1\n00:00:01,000 --> 00:00:07,900\n" + repeat("a", 40) + "\n" + repeat("b", 43) + "\n");
  EXPECT_EQ(build_srt({{"Hello there.", 0, 1}, {"Second line", 2, 3}}, false),
            "1\n00:00:00,000 --> 00:00:01,000\nHello there.\n\n"
            "2\n00:00:02,000 --> 00:00:03,000\nSecond line\n");
}

TEST(BuildSrt, LongOrSlowSegmentsAreGroupedIntoCues) {
  // 85 characters: grouped by words (14 words / 80 characters, then a line wrap).
  std::string words;
  // 17 words of 4 letters and 16 spaces make 84 characters, the longest text that can stay a
  // single cue.
  for (int i = 0; i < 17; ++i) words += (i ? " " : "") + std::string("word");
  ASSERT_EQ(words.size(), 84u);
  EXPECT_EQ(build_srt({{words + "s", 0, 6.9}}, false).substr(0, 2), "1\n");
  // The length is still allowed here, so the extra 0.01 s over 7 s is what forces grouping.
  // Fourteen words take 69 characters, so the word limit closes the first cue and three words
  // remain for cue 2.
  std::string srt = build_srt({{words, 0, 7.01}}, false);
  EXPECT_NE(srt.find("\n\n2\n"), std::string::npos) << srt;
  EXPECT_EQ(build_srt({{words, 0, 7.0}}, false).find("\n\n2\n"), std::string::npos);
}

TEST(BuildSrt, ZeroLengthSegmentsAreLengthened) {
  // A cue lasts at least 0.3 s: the start stays in place and the end moves to 5.3.
  EXPECT_EQ(build_srt({{"a b", 5, 5}}, false), "1\n00:00:05,000 --> 00:00:05,300\na b\n");
  // Short mode: words spread over 0.1 s, one caption lengthened to 0.3 s.
  EXPECT_EQ(build_srt({{"a b", 5, 5}}, true), "1\n00:00:05,000 --> 00:00:05,300\na b\n");
}

TEST(BuildSrt, CuesAreClippedThenLengthenedAndNeverSorted) {
  // The first cue is clipped to the next start, which puts its end at 5, before its own start at
  // 10. Lengthening afterwards repairs this to 10.3; in the opposite order the cue would end
  // before it began.
  EXPECT_EQ(build_srt({{"first", 10, 12}, {"second", 5, 6}}, false),
            "1\n00:00:10,000 --> 00:00:10,300\nfirst\n\n"
            "2\n00:00:05,000 --> 00:00:06,000\nsecond\n");
  EXPECT_EQ(build_srt({{"first", 0, 2}, {"second", 1.9, 3}}, false),
            "1\n00:00:00,000 --> 00:00:01,900\nfirst\n\n"
            "2\n00:00:01,900 --> 00:00:03,000\nsecond\n");
}

TEST(BuildSrt, ShortCaptions) {
  // 13 characters over 1.3 s: 0.1 s per character.
  EXPECT_EQ(build_srt({{"aa bb, cc dd ee ff", 0, 1.3}}, true),
            "1\n00:00:00,000 --> 00:00:00,500\naa bb,\n\n"
            "2\n00:00:00,500 --> 00:00:01,100\ncc dd ee\n\n"
            "3\n00:00:01,100 --> 00:00:01,400\nff\n");
}

TEST(GroupWords, Limits) {
  // Each word gets one second and starts where the previous one ended, so no pause can influence
  // the grouping.
  auto words = [](std::vector<std::string> texts) {
    std::vector<TimedText> out;
    double t = 0;
    for (std::string& w : texts) {
      out.push_back({std::move(w), t, t + 1});
      t += 1;
    }
    return out;
  };
  auto texts = [](const std::vector<TimedText>& cues) {
    std::vector<std::string> out;
    for (const TimedText& c : cues) out.push_back(c.text);
    return out;
  };
  // A punctuated word may be the fourth of a short caption and closes it.
  EXPECT_EQ(texts(group_words_into_cues(words({"a", "b", "c", "d."}), 3, 18)),
            (std::vector<std::string>{"a b c d."}));
  EXPECT_EQ(texts(group_words_into_cues(words({"a", "b", "c", "d"}), 3, 18)),
            (std::vector<std::string>{"a b c", "d"}));
  EXPECT_EQ(texts(group_words_into_cues(words({"a", "b", "c."}), 3, 18)),
            (std::vector<std::string>{"a b c."}));
  // Normal cues close after a punctuated word once they hold 7 words.
  EXPECT_EQ(texts(group_words_into_cues(words({"1", "2", "3", "4", "5", "6", "7,", "8"}), 14, 80)),
            (std::vector<std::string>{"1 2 3 4 5 6 7,", "8"}));
  // A comma counts as punctuation, but on the sixth word it comes too early to close the cue.
  EXPECT_EQ(texts(group_words_into_cues(words({"1", "2", "3", "4", "5", "6,", "7"}), 14, 80)),
            (std::vector<std::string>{"1 2 3 4 5 6, 7"}));
}

TEST(CueTime, Cases) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // Fields are combined in base 60, so the leftmost of four is worth 216000 s, not a day of 86400.
  // Outer blanks are trimmed, while an inner blank, an empty field or a missing colon rejects the
  // text. Exponents are accepted, yet 1e308 minutes overflows to infinity and is refused like a
  // written "inf".
  const Case cases[] = {{"01:02:03.500", 3723.5},
                        {"00:00:01,250", 1.25},
                        {"02:03.5", 123.5},
                        {" 1:00:00:00 ", 216000},
                        {"-1:00", -60},
                        {"12", std::nullopt},
                        {"01::02", std::nullopt},
                        {"a1:00", std::nullopt},
                        {"1 :00", std::nullopt},
                        {"inf:00", std::nullopt},
                        {"00:nan", std::nullopt},
                        {"-infinity:00", std::nullopt},
                        {"00:00:NAN", std::nullopt},
                        {"1e308:00", std::nullopt},
                        {"1e3:00", 60000}};
  for (const Case& c : cases) EXPECT_EQ(parse_cue_time(c.text), c.seconds) << c.text;
}

TEST(SubtitleFile, Cases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<TranscriptSegment> expected;
  };
  // Tags are stripped before entities are decoded, otherwise the decoded <b> and <i> would vanish
  // as well. A repeat is compared with the last cue kept and does not extend it, so three "Same"
  // cues leave 1 to 2. Only a completely empty line separates blocks: after a line holding a
  // space, the next number and timing line are read as text.
  const Case cases[] = {
      {"empty", "", {}},
      {"no timing", "WEBVTT\n\nJust text\n", {}},
      {"srt block",
       "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nworld\r\n",
       {{"Hello world", 1, 2.5}}},
      {"vtt settings",
       "WEBVTT\n\n00:01.000 --> 00:04.000 align:start position:10%\nHi\n",
       {{"Hi", 1, 4}}},
      {"nothing after arrow", "00:01.000 -->\nHi\n", {}},
      {"letters before", "x00:01.000 --> 00:02.000\nHi\n", {}},
      {"tags and entities",
       "00:00:01.000 --> 00:00:02.000\n<c.yellow>One</c> <00:00:01.500><v Bob>two</v> [music] "
       "&amp; &amp;lt;b&amp;gt; &lt;i&gt;\n",
       {{"One two & <b> <i>", 1, 2}}},
      {"repeats dropped",
       "00:01.000 --> 00:02.000\nSame\n\n00:02.000 --> 00:03.000\nSame\n\n"
       "00:03.000 --> 00:04.000\nSame\n\n00:04.000 --> 00:05.000\nOther\n\n"
       "00:05.000 --> 00:06.000\nSame\n",
       {{"Same", 1, 2}, {"Other", 4, 5}, {"Same", 5, 6}}},
      {"a blank line with a space joins blocks",
       "1\n00:00:01,000 --> 00:00:02,000\nA\n \n2\n00:00:03,000 --> 00:00:04,000\nB\n",
       {{"A 2 00:00:03,000 --> 00:00:04,000 B", 1, 2}}},
      {"sound only", "00:01.000 --> 00:02.000\n[Music]\n", {}},
      {"times that are not finite",
       "00:inf --> 00:02.000\nA\n\n00:01.000 --> nan:00\nB\n\n00:03.000 --> 00:04.000\nC\n",
       {{"C", 3, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_subtitle_file(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace morvane
