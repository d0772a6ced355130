// The GigaAM recogniser: the log-mel front end, the vocabulary file, greedy CTC decoding into
// words, loading failures, and a run of the generated tiny CTC model end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "speech/clip_recognition.h"
#include "speech/gigaam.h"
#include "speech/gigaam_engine.h"
#include "speech/long_audio.h"
#include "support/temp_dir.h"
#include "support/tiny_gigaam.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::install_tiny_gigaam;
using test::TempDir;
using test::tiny_gigaam_vocabulary;
using test::write_file;

// A vocabulary entry that begins with this mark opens a new word, and the decoder writes the mark
// as a space: the mark plus "w5" comes out as " w5".
const std::string kMark = "\xE2\x96\x81";  // U+2581

// A sine at 16 kHz sampling. At 1000 Hz one period is 16 samples, so frames that start 160 samples
// apart all see the same phase and give practically the same features.
std::vector<float> tone(size_t n, double hz, float amplitude) {
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) {
    s[i] = amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / 16000.0));
  }
  return s;
}

TEST(GigaAmFeatures, WindowAndFilterbankMatchHandValues) {
  // The window has 320 points and is periodic: w[i] = 0.5 - 0.5 cos(2 pi i / 320), which gives
  // exactly one half at 80 and 240 and the peak at 160. A symmetric window, dividing by 319, would
  // miss these values.
  const auto w = hann_window();
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[80], 0.5f);
  EXPECT_FLOAT_EQ(w[160], 1.0f);
  EXPECT_FLOAT_EQ(w[240], 0.5f);
  const std::vector<float> fb = mel_filterbank();
  // The bank is laid out by frequency bin first: entry bin * 64 + band. A 320-point transform of
  // real input has 161 distinct bins, 50 Hz apart, so bin 160 is 8000 Hz.
  ASSERT_EQ(fb.size(), 161u * 64u);
  EXPECT_EQ(fb[0 * 64 + 0], 0.0f);
  EXPECT_NEAR(fb[1 * 64 + 0], 0.223763451f, 1e-7f);
  EXPECT_EQ(fb[2 * 64 + 0], 0.0f);
  EXPECT_NEAR(fb[160 * 64 + 63], 0.0f, 1e-6f);  // 8000 Hz is the top filter's upper edge
  EXPECT_GT(fb[159 * 64 + 63], 0.0f);
}

TEST(GigaAmFeatures, FftMatchesDirectTransform) {
  const FftPlan plan(320);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<std::complex<float>> data(320), scratch(320);
  for (auto& v : data) v = {dist(rng), dist(rng)};
  // forward() leaves its result in `data`, so the input is copied first for the direct sum below.
  const std::vector<std::complex<float>> input = data;
  plan.forward(data, scratch);
  // The reference is the plain unscaled sum in double precision with a negative exponent, so a
  // wrong sign or an added 1/320 factor would show. A length of 320 is 64 * 5, so the transform
  // has to handle a factor other than two.
  for (size_t k = 0; k < 320; k += 7) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < 320; ++i) {
      const double angle = -2.0 * std::numbers::pi * double(k * i) / 320.0;
      sum += std::complex<double>(input[i]) * std::polar(1.0, angle);
    }
    EXPECT_NEAR(data[k].real(), sum.real(), 1e-3) << k;
    EXPECT_NEAR(data[k].imag(), sum.imag(), 1e-3) << k;
  }
}

// A frame needs 320 samples and the next starts 160 later, so from 320 samples on the count is (n
// - 320) / 160 + 1, rounded down. For 479 that is 1, for 480 it is 2, and for 16000 it is 15680 /
// 160 + 1 = 99.
TEST(GigaAmFeatures, FrameCountHasNoPaddingOrCentring) {
  for (auto [n, frames] : std::vector<std::pair<size_t, size_t>>{
           {0, 0}, {319, 0}, {320, 1}, {479, 1}, {480, 2}, {16000, 99}}) {
    EXPECT_EQ(mel_frame_count(n), frames) << n;
  }
}

// A constant signal of 1 windowed by the periodic Hann window has only two non-zero bins:
// bin 0 = sum(w) = 160 and bin 1 = -80, so filter m gets 25600 fb[0][m] + 6400 fb[1][m].
TEST(GigaAmFeatures, ConstantSignalGivesHandComputedLogEnergies) {
  const FftPlan plan(320);
  const std::vector<float> fb = mel_filterbank();
  // 480 samples make exactly two frames, both full of ones, so their features must agree.
  const std::vector<float> samples(480, 1.0f);
  const std::vector<float> f = log_mel_features(samples, hann_window(), fb, plan);
  ASSERT_EQ(f.size(), 64u * 2u);
  // Band 0 has weight 0 in bin 0, so only bin 1 counts: 6400 * 0.223763451 is about 1432, whose
  // natural logarithm is about 7.27. The features are ordered band * frames + frame, unlike the
  // filterbank, where the band is the inner index.
  EXPECT_NEAR(f[0 * 2 + 0], std::log(6400.0f * 0.223763451f), 1e-3f);
  EXPECT_NEAR(f[0 * 2 + 1], f[0], 1e-6f);  // second frame, band-major layout
  EXPECT_NEAR(f[1 * 2 + 0], std::log(6400.0f * fb[1 * 64 + 1]), 1e-3f);
  EXPECT_NEAR(f[10 * 2 + 0], std::log(1e-9f), 1e-3f);  // silent bands floor at 1e-9
  const std::vector<float> silence(320, 0.0f);
  EXPECT_FLOAT_EQ(log_mel_features(silence, hann_window(), fb, plan)[5], std::log(1e-9f));
}

TEST(GigaAmVocabulary, ParsesEntriesBeforeTheLastSpace) {
  struct Case {
    std::string text;
    std::vector<std::string> entries;
  };
  // An entry's index is its line's position, and the number after the last space is not used: "two
  // words 5" still becomes entry 0. A malformed or blank line therefore keeps its place as an
  // empty entry, since skipping it would shift every later class. A final line break adds no
  // entry, and the "\r" of a Windows line end is dropped.
  const std::vector<Case> cases{
      {"a 0\nb 1\n", {"a", "b"}},
      {"two words 5\r\nx 6", {"two words", "x"}},
      {"nospace\n 1\n", {"", ""}},
      {"a 0\n\nb 2", {"a", "", "b"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_gigaam_vocabulary(c.text), c.entries) << c.text;
}

// Entry i spells "w" and its own index, so a decoded text shows which class was chosen. The 257
// entries cover classes 0 to 256.
std::vector<std::string> test_vocabulary() {
  std::vector<std::string> v(257);
  for (size_t i = 0; i < v.size(); ++i) v[i] = kMark + "w" + std::to_string(i);
  v[7] = "ing";  // no word mark
  v[8] = kMark;  // a word mark alone
  return v;
}

// One-hot rows of 258 classes (one more than the vocabulary) with the given winning classes.
std::vector<float> one_hot(const std::vector<size_t>& classes) {
  // Rows lie one after another, so class c of frame i is at i * 258 + c. The winner's 1 against -1
  // elsewhere leaves no ties.
  std::vector<float> rows(classes.size() * 258, -1.0f);
  for (size_t i = 0; i < classes.size(); ++i) rows[i * 258 + classes[i]] = 1.0f;
  return rows;
}

TEST(GigaAmDecoding, GreedyCtcRules) {
  struct Case {
    const char* name;
    std::vector<size_t> frames;
    std::vector<std::string> texts;
  };
  // Class 256 is the blank. It emits nothing and does not end a word, but it lets the same class
  // count again: 5, 7, 256, 7 gives "w5", "ing", "ing" in one word. Class 0 emits nothing either
  // and also separates repeats. A lone mark opens a word that is dropped if nothing follows, while
  // 8, 7 fills it with "ing". Class 257 has no vocabulary entry and emits nothing.
  const std::vector<Case> cases{
      {"blank separates repeats", {5, 5, 256, 5}, {" w5", " w5"}},
      {"repeat emits once", {5, 5, 5}, {" w5"}},
      {"class 0 separates repeats", {5, 0, 5}, {" w5", " w5"}},
      {"first token without mark starts a word", {7, 9}, {" ing", " w9"}},
      {"unmarked token continues", {5, 7, 256, 7}, {" w5inging"}},
      {"lone mark is dropped", {5, 8, 256}, {" w5"}},
      {"lone mark continued", {8, 7}, {" ing"}},
      {"beyond the vocabulary", {257, 256, 0}, {}},
  };
  const auto vocab = test_vocabulary();
  for (const Case& c : cases) {
    const std::vector<float> rows = one_hot(c.frames);
    std::vector<std::string> texts;
    for (const Word& w : decode_gigaam_frames(rows, c.frames.size(), 258, vocab, 0.0)) {
      texts.push_back(w.text);
    }
    EXPECT_EQ(texts, c.texts) << c.name;
  }
}

TEST(GigaAmDecoding, WordTimesAndArgmaxTies) {
  const auto vocab = test_vocabulary();
  std::vector<size_t> frames(9, 256);
  frames[3] = 5;
  frames[7] = 7;
  const std::vector<float> rows = one_hot(frames);
  // Frames are 40 ms apart and 10.0 is the chunk's start time. The token in frame 3 starts the
  // word at 10 + 3 * 0.04 = 10.12, and the one in frame 7 ends it when that frame ends, at 10 + 8
  // * 0.04 = 10.32.
  const auto words = decode_gigaam_frames(rows, frames.size(), 258, vocab, 10.0);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, " w5ing");
  EXPECT_NEAR(words[0].start, 10.12, 1e-9);
  EXPECT_NEAR(words[0].end, 10.32, 1e-9);

  // Ties go to the first class; NaN never wins; an all-NaN row is class 0 (no token).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> tie(3 * 258, -1.0f);
  // In the second row the NaN comes before the true maximum, so a search that let NaN become the
  // best value would get stuck on class 12 and miss 13.
  tie[0 * 258 + 9] = tie[0 * 258 + 11] = 2.0f;
  tie[1 * 258 + 12] = nan;
  tie[1 * 258 + 13] = 0.5f;
  for (size_t c = 0; c < 258; ++c) tie[2 * 258 + c] = nan;
  std::vector<std::string> texts;
  for (const Word& w : decode_gigaam_frames(tie, 3, 258, vocab, 0.0)) texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{" w9", " w13"}));
}

TEST(GigaAmDecoding, DropEmptyWordsKeepsOrder) {
  std::vector<Word> words{{" a", 0, 1}, {" ", 1, 2}, {" \t", 2, 3}, {" b", 3, 4}};
  drop_empty_words(words);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, " a");
  EXPECT_EQ(words[1].text, " b");
}

TEST(GigaAmLoading, FailuresAreErrorValues) {
  const std::string load_failed = std::string(kGigaAmLoadFailed).append(": ");
  {
    TempDir dir;  // no files at all
    auto model = load_gigaam_model(dir.path(), 2);
    ASSERT_FALSE(model.ok());
    EXPECT_TRUE(model.error().starts_with(load_failed)) << model.error();
    // The message must say more than the fixed prefix, so that the cause of the failure reaches
    // the reader.
    EXPECT_GT(model.error().size(), load_failed.size());
  }
  {
    TempDir dir;  // a damaged model file
    write_file(dir / "GigaAM/v3_e2e_ctc.int8.onnx", "not a model");
    // The vocabulary is complete here, which leaves the model file as the only possible cause of
    // the failure.
    write_file(dir / "GigaAM/v3_e2e_ctc_vocab.txt", tiny_gigaam_vocabulary(257));
    auto model = load_gigaam_model(dir.path(), 0);
    ASSERT_FALSE(model.ok());
    EXPECT_TRUE(model.error().starts_with(load_failed)) << model.error();
  }
  {
    TempDir dir;  // the vocabulary missing
    install_tiny_gigaam(dir.path(), 257);
    fs::remove(dir / "GigaAM/v3_e2e_ctc_vocab.txt");
    auto model = load_gigaam_model(dir.path(), 2);
    ASSERT_FALSE(model.ok());
    EXPECT_FALSE(model.error().empty());
  }
  {
    TempDir dir;  // one vocabulary line short
    install_tiny_gigaam(dir.path(), 256);
    // The mismatch is caught while loading, before any audio is recognised, and gives the exact
    // damaged-files text without the load-failure prefix.
    auto model = load_gigaam_model(dir.path(), 2);
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error(), kModelFilesDamaged);
  }
}

TEST(GigaAmLoading, OutputOfWrongRankIsDamagedModel) {
  TempDir dir;
  install_tiny_gigaam(dir.path(), 257, MORVANE_ONNX_RANK2_FIXTURE);
  auto model = load_gigaam_model(dir.path(), 2);
  ASSERT_TRUE(model.ok()) << model.error();
  // The wrong output shape shows only once the model runs. 3200 samples give 19 frames; a chunk
  // too short for one frame would return no words and no error.
  auto words = recognize_gigaam_chunk(**model, tone(3200, 1000.0, 0.5f), 0.0);
  ASSERT_FALSE(words.ok());
  EXPECT_EQ(words.error(), kModelFilesDamaged);
}

// One loaded model serves all tests of the suite, so the tests must leave it unchanged.
class GigaAmModelRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    install_tiny_gigaam(dir_->path(), 257);
    auto model = load_gigaam_model(dir_->path(), 2);
    ASSERT_TRUE(model.ok()) << model.error();
    model_ = *model;
  }
  static void TearDownTestSuite() {
    // The model is released before the directory it was loaded from is deleted.
    model_.reset();
    delete dir_;
  }
  // The class the tiny model gives a frame: its strongest mel band plus one.
  static size_t tone_class(const std::vector<float>& samples) {
    // The model's own window, filterbank and transform are used, so the expected class follows
    // from the same features the recogniser computes.
    const auto f = log_mel_features(samples, model_->window, model_->filterbank, *model_->fft);
    const size_t frames = mel_frame_count(samples.size());
    size_t best = 0;
    for (size_t m = 1; m < kMelBands; ++m) {
      // Only frame 0 is compared, so the samples must begin with the tone. If band 20 is the
      // strongest, the result is 21; adding one keeps class 0 free for silence.
      if (f[m * frames] > f[best * frames]) best = m;
    }
    return best + 1;
  }

  static inline TempDir* dir_ = nullptr;
  static inline std::shared_ptr<GigaAmModel> model_;
};

TEST_F(GigaAmModelRun, LoadsWithTheFullVocabulary) {
  EXPECT_EQ(model_->vocabulary.size(), 257u);
  EXPECT_EQ(model_->vocabulary[3], kMark + "w3");
}

// A tone, silence, the tone again: the tiny model decodes the tone's strongest band to one
// class and silence to class 0, so the tone gives a word twice; output frames are 40 ms apart.
TEST_F(GigaAmModelRun, ToneSilenceToneGivesTwoTimedWords) {
  // 24000 samples are 1.5 s: the tone for 0.5 s, silence from 0.5 to 1.0 s, then the tone again.
  std::vector<float> samples = tone(24000, 1000.0, 0.5f);
  std::fill(samples.begin() + 8000, samples.begin() + 16000, 0.0f);
  const size_t cls = tone_class(samples);
  // Class 1 would mean band 0, where the search in tone_class() starts, so a higher class shows
  // that a real peak was found.
  ASSERT_GT(cls, 1u);
  const std::string text = " w" + std::to_string(cls);

  auto words = recognize_gigaam_chunk(*model_, samples, 2.0);
  ASSERT_TRUE(words.ok()) << words.error();
  ASSERT_EQ(words->size(), 2u);
  EXPECT_EQ((*words)[0].text, text);
  EXPECT_NEAR((*words)[0].start, 2.0, 1e-9);
  // The tone lasts 0.5 s, but repeated frames emit their token once and do not extend it, so the
  // word covers a single output frame.
  EXPECT_NEAR((*words)[0].end, 2.04, 1e-9);
  EXPECT_EQ((*words)[1].text, text);
  EXPECT_NEAR((*words)[1].start, 3.0, 1e-9);  // output frame 25 = input frame 100, sample 16000

  auto clip = transcribe_clip_gigaam(*model_, samples);
  ASSERT_TRUE(clip.ok()) << clip.error();
  // The clip text loses its leading space, while the second word's space stays as the separator.
  EXPECT_EQ(*clip, text.substr(1) + text);
}

TEST_F(GigaAmModelRun, ShortChunksGiveNoWords) {
  // Both lengths are below the 320 samples of one frame. That is a valid empty result and not an
  // error, so silence-sized leftovers do not fail a job.
  for (size_t n : {0, 319}) {
    auto words = recognize_gigaam_chunk(*model_, std::vector<float>(n, 0.5f), 0.0);
    ASSERT_TRUE(words.ok());
    EXPECT_TRUE(words->empty()) << n;
  }
  auto one_frame = recognize_gigaam_chunk(*model_, tone(320, 1000.0, 0.5f), 0.0);
  ASSERT_TRUE(one_frame.ok()) << one_frame.error();
  EXPECT_EQ(one_frame->size(), 1u);
}

class Fractions final : public LongAudioProgress {
 public:
  void report(double fraction) override { seen.push_back(fraction); }
  std::vector<double> seen;
};

// The whole chain through the engine surface: cleaning, features, ONNX Runtime, CTC decoding,
// words grouped into timed segments, progress and cancelling.
TEST_F(GigaAmModelRun, EngineRecognisesItsKnownWordsInClipsAndLongAudio) {
  std::vector<float> samples = tone(48000, 1000.0, 0.5f);
  std::fill(samples.begin() + 8000, samples.begin() + 40000, 0.0f);  // 0.5 s, 2 s quiet, 0.5 s
  // tone_class() reads only the first frame, so the later silence and the NaN do not affect the
  // expected word.
  const std::string word = "w" + std::to_string(tone_class(samples));
  samples[20000] = std::numeric_limits<float>::quiet_NaN();  // cleaned to 0 on the way
  const EngineRef engine = make_gigaam_engine(model_);
  EXPECT_EQ(engine->kind(), EngineKind::GigaAm);

  auto clip = transcribe_clip(*engine, samples, "ru", "ignored");
  ASSERT_TRUE(clip.ok()) << clip.error();
  EXPECT_EQ(*clip, word + " " + word);

  Fractions progress;
  // The cancel flag is shared with the job so that the test can raise it later. The last two
  // fields, the dictation flag and its clock, are null because no dictation runs here.
  LongAudioJob job{"", &progress, std::make_shared<std::atomic<bool>>(false), nullptr, nullptr};
  auto segments = transcribe_long_audio(*engine, samples, job);
  ASSERT_TRUE(segments.ok()) << segments.error();
  ASSERT_EQ(segments->size(), 2u);  // the 2 s gap splits them
  EXPECT_EQ((*segments)[0], (TranscriptSegment{word, 0.0, 0.04}));
  EXPECT_EQ((*segments)[1].text, word);
  // The tone resumes at 2.5 s, which is sample 40000. Output frame 62 looks at samples 39680 to
  // 40000 and still sees silence, so the word starts with frame 63: 63 * 0.04 = 2.52.
  EXPECT_NEAR((*segments)[1].start, 2.52, 1e-9);  // the first 40 ms output frame inside the tone
  // Three seconds fit in one chunk, so the only report is the final one.
  EXPECT_EQ(progress.seen, std::vector<double>{1.0});

  // The job is reused with its flag raised: a cancelled run returns an error, not the segments it
  // could have produced.
  job.cancel->store(true);
  auto cancelled = transcribe_long_audio(*engine, samples, job);
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), "Задание отменено");
}

}  // namespace
}  // namespace morvane
