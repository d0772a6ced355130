// The GigaAM chunk plan for long audio and the tidying of GigaAM text.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "speech/gigaam_long.h"

namespace morvane {
namespace {

// The fixed seed gives the same samples on every run, so a failing plan can be reproduced.
std::vector<float> noise(size_t n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
  std::vector<float> s(n);
  for (float& v : s) v = dist(rng);
  return s;
}

TEST(GigaAmChunkPlan, LengthsAtTheLimits) {
  struct Case {
    size_t samples;
    std::vector<GigaAmChunk> chunks;
  };
  // At 16 kHz, 1600 samples are 0.1 s: audio up to that length gives no chunk, and one sample more
  // gives a whole one. 384000 samples are 24 s, the longest chunk. One sample beyond it forces a
  // cut at 241600, the middle of 240000 to 243200, and the remaining 142401 samples fit in a
  // second chunk.
  const std::vector<Case> cases{
      {0, {}},
      {1600, {}},
      {1601, {{0, 1601}}},
      {384000, {{0, 384000}}},
      // Silence: all windows equal, so the first (15.0 to 15.2 s) wins and the cut is its centre.
      {384001, {{0, 241600}, {241600, 384001}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_gigaam_chunks(std::vector<float>(c.samples, 0.0f)), c.chunks) << c.samples;
  }
}

TEST(GigaAmChunkPlan, CutsAtTheQuietestWindow) {
  std::vector<float> s = noise(1'000'000);
  // A quiet 200 ms at 20.0 s of the first chunk, and NaN everywhere in the second chunk's range.
  std::fill(s.begin() + 320000, s.begin() + 323200, 0.0f);
  // The zeroed stretch covers samples 320000 to 323200, so the cut lands on its centre, 321600.
  const auto chunks = plan_gigaam_chunks(s);
  ASSERT_GE(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], (GigaAmChunk{0, 321600}));
  EXPECT_EQ(chunks[1].begin, 321600u);
  size_t pos = 0;
  // Chunks must join without a gap or an overlap, or audio would be lost or recognised twice.
  for (const GigaAmChunk& c : chunks) {
    EXPECT_EQ(c.begin, pos);
    EXPECT_LE(c.end - c.begin, 384000u);
    pos = c.end;
  }
  EXPECT_EQ(pos, s.size());

  // 400000 samples are too many for one chunk, so a cut is needed. With no winning window it falls
  // back to the full 24 s.
  std::vector<float> nan(400000, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(plan_gigaam_chunks(nan)[0], (GigaAmChunk{0, 384000}));  // NaN windows never win
}

TEST(GigaAmTidy, PunctuationRules) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The leading space that decoded words carry is trimmed in each case. A dash directly before a
  // full stop or comma goes, while one between words gets a space on both sides.
  const std::vector<Case> cases{
      {" да ,, нет", "да, нет"},
      {" правда ?", "правда?"},
      {" так...", "так."},
      {" « цитата » конец", "«цитата» конец"},
      {" он —сказал", "он — сказал"},
      {" раз  два", "раз два"},
      {" слово — .", "слово ."},
      {" — , начало", ", начало"},
      {" привeт", "привет"},  // a Latin "e" inside a Cyrillic word
      {" ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_gigaam_text(c.in), c.out) << c.in;
}

TEST(GigaAmSegments, WordsGroupAtSentenceEndsGapsAndTwelveSeconds) {
  struct Case {
    const char* name;
    std::vector<Word> words;
    std::vector<TranscriptSegment> segments;
  };
  // In the 12 s case the gap before the third word is only 0.1 s, so length alone splits: 0.0 to
  // 12.1 would exceed 12 s. In the last case "?" closes a group that cleans to nothing, so the
  // next segment starts at 0.8 and not at 0.0.
  const std::vector<Case> cases{
      {"a gap of exactly 1 s does not split",
       {{" раз", 0.0, 0.5}, {" два", 1.5, 2.0}},
       {{"раз два", 0.0, 2.0}}},
      {"a longer gap does",
       {{" раз", 0.0, 0.5}, {" два", 1.5001, 2.0}},
       {{"раз", 0.0, 0.5}, {"два", 1.5001, 2.0}}},
      {"a full stop closes the segment",
       {{" раз.", 0.0, 0.5}, {" два", 0.6, 1.0}},
       {{"раз.", 0.0, 0.5}, {"два", 0.6, 1.0}}},
      {"a word stretching past 12 s opens a new one",
       {{" раз", 0.0, 0.5}, {" два", 1.0, 11.9}, {" три", 12.0, 12.1}},
       {{"раз два", 0.0, 11.9}, {"три", 12.0, 12.1}}},
      {"a group that cleans to nothing leaves a gap",
       {{" [шум]", 0.0, 0.5}, {" ?", 0.6, 0.7}, {" раз", 0.8, 1.0}},
       {{"раз", 0.8, 1.0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(group_words_into_segments(c.words), c.segments) << c.name;
  }
}

}  // namespace
}  // namespace morvane
