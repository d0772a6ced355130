/*
 * Checks that media files come out as 16 kHz mono float samples, whichever of the two decoders
 * does the work. A decode goes to the in-process FFmpeg libraries first, and an ffmpeg program
 * takes over when they give nothing. The fixture holds a scripted host whose launcher is simulated
 * until a test swaps in the real one, so the record of spawned processes tells which decoder ran.
 * Input files are made by the machine's own ffmpeg, outside the host, and leave no trace in that
 * record.
 */
#include "media/decode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/av_library.h"
#include "media/fixtures.h"
#include "media/scripted_host.h"
#include "platform/linux/child_process.h"
#include "util/i18n.h"

namespace morvane {
namespace {

using test::make_media;
using test::make_tone;

class DecodeTest : public ::testing::Test {
 protected:
  // The scripted ffmpeg is put under this folder's "bin", so the host has to know the folder
  // before any decode.
  DecodeTest() { set_tools_dir(host->state, host->services().data_dir()); }
  Result<std::vector<float>> decode(const std::filesystem::path& path) {
    return decode_media_file(*host, path, cancel);
  }
  // ffmpeg of the system, found through PATH and run for real.
  void use_system_ffmpeg() {
    // The first entry does not exist, so the search has to step over a missing folder before it
    // finds the program.
    host->environment["PATH"] = "/nonexistent:/usr/bin:/bin";
    host->launcher = &real;
  }
  // A program named ffmpeg in the tools folder, run by the simulated launcher.
  void use_scripted_ffmpeg(sim::SimProgram program) {
    // The file can be empty: the simulated launcher answers by program name, and the file is there
    // only to be found.
    test::write_file(host->services().data_dir() / "bin" / "ffmpeg", "");
    host->sim.processes.script("ffmpeg", std::move(program));
  }
  std::filesystem::path file(const std::string& name) { return host->dir.path() / name; }

  std::shared_ptr<test::ScriptedHost> host = std::make_shared<test::ScriptedHost>();
  std::atomic<bool> cancel{false};
  RealClock real_clock;
  // Built from `real_clock`, which therefore has to stay declared above it.
  linux_os::LinuxProcessLauncher real{real_clock};
};

TEST_F(DecodeTest, LibrariesReadTheListedFormatsAsOneSecondAt16k) {
  for (const char* name :
       {"a.wav", "a.mp3", "a.m4a", "a.flac", "a.ogg", "a.mkv", "a.aiff", "a.mp4"}) {
    std::filesystem::path path = file(name);
    ASSERT_TRUE(make_tone(path, 1.0)) << name;
    Result<std::vector<float>> samples = decode(path);
    ASSERT_TRUE(samples) << name << ": " << samples.error();
    // Lossy codecs pad the sound at its ends, so the count may be off by 1200 samples, which is 75
    // ms.
    EXPECT_NEAR(double(samples->size()), 16000.0, 1200.0) << name;
  }
  ASSERT_TRUE(make_media(file("v.webm"), "-f lavfi -i sine=d=1 -c:a libvorbis"));
  EXPECT_NEAR(double(decode(file("v.webm"))->size()), 16000.0, 1200.0);
  // An empty record proves that the libraries did all of it, with no ffmpeg process as a silent
  // fallback.
  EXPECT_TRUE(host->sim.processes.spawned().empty());
}

TEST_F(DecodeTest, StereoAt48kIsAveragedThenResampled) {
  std::filesystem::path path = file("stereo.wav");
  // Constant channels make the mix exact: (0.5 + 0.1) / 2 = 0.3. Two seconds at 48000 Hz are 96000
  // frames, a third of which is 32000. The sample checked lies in the middle, far from the
  // resampler's edges.
  ASSERT_TRUE(make_media(path, "-f lavfi -i 'aevalsrc=0.5|0.1:s=48000:d=2' -c:a pcm_f32le"));
  Result<std::vector<float>> samples = decode(path);
  ASSERT_TRUE(samples) << samples.error();
  ASSERT_EQ(samples->size(), 32000u);
  EXPECT_NEAR((*samples)[16000], 0.3f, 1e-4);
}

TEST_F(DecodeTest, FormatsLeftToFfmpegFailWithTheirNameWithoutIt) {
  struct Case {
    const char* name;
    const char* args;
    const char* shown;
  };
  // The message shows the extension in capitals. Without an extension the name is empty and two
  // spaces stand in a row.
  const Case cases[] = {
      {"a.opus", "-f lavfi -i sine=d=1 -c:a libopus", "OPUS"},
      {"a.wma", "-f lavfi -i sine=d=1 -c:a wmav2", "WMA"},
      {"noext", "-f lavfi -i sine=d=1 -c:a wmav2 -f asf", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(make_media(file(c.name), c.args)) << c.name;
    Result<std::vector<float>> samples = decode(file(c.name));
    ASSERT_FALSE(samples) << c.name;
    EXPECT_EQ(samples.error(), "Формат " + std::string(c.shown) +
                                   " пока не читается. Перегоните файл в MP4, M4A или MP3 "
                                   "(или установите ffmpeg)");
  }
  // The same files decode now, so the missing program was the only reason for the errors above.
  use_system_ffmpeg();
  for (const Case& c : cases) {
    Result<std::vector<float>> samples = decode(file(c.name));
    ASSERT_TRUE(samples) << c.name << ": " << samples.error();
    EXPECT_NEAR(double(samples->size()), 16000.0, 1200.0) << c.name;
  }
}

TEST_F(DecodeTest, NothingDecodedWithoutFfmpegIsNoSound) {
  // With "-t 0" the file has a valid header and no samples, which must give its own message and
  // not the one about formats.
  ASSERT_TRUE(make_media(file("empty.wav"), "-f lavfi -i sine=d=1 -t 0 -c:a pcm_s16le"));
  Result<std::vector<float>> samples = decode(file("empty.wav"));
  ASSERT_FALSE(samples);
  EXPECT_EQ(samples.error(), "В файле нет звука");
}

TEST_F(DecodeTest, FfmpegRuns) {
  test::write_file(file("x.wma"), "not media");
  struct Case {
    sim::SimProgram program;
    std::optional<std::vector<float>> samples;
    std::string error;
  };
  // The bytes 00 40 are 0x4000, or 16384 / 32768 = 0.5, and 00 c0 is -0.5; the odd fifth byte is
  // dropped. The length is passed because the text starts with a zero byte. On a failed run the
  // last stderr line is shown without its line end, and a launch error keeps its own text out of
  // the message.
  const Case cases[] = {
      {{.stdout_text = std::string("\x00\x40\x00\xc0\x01", 5)}, std::vector<float>{0.5f, -0.5f}},
      {{.stdout_text = ""}, std::vector<float>{}},
      {{.stderr_text = "first\nsecond line\r\n", .exit_code = 1},
       std::nullopt,
       "ffmpeg не смог прочитать файл: second line"},
      {{.exit_code = 1}, std::nullopt, "ffmpeg не смог прочитать файл: "},
      {{.spawn_error = "No such file"}, std::nullopt, "ffmpeg не запустился"},
  };
  for (const Case& c : cases) {
    use_scripted_ffmpeg(c.program);
    Result<std::vector<float>> samples = decode(file("x.wma"));
    if (c.samples) {
      ASSERT_TRUE(samples) << samples.error();
      EXPECT_EQ(*samples, *c.samples);
    } else {
      ASSERT_FALSE(samples);
      EXPECT_EQ(samples.error(), c.error);
    }
  }
  // The "file:" prefix and the absolute path keep ffmpeg from taking a name with a colon for a
  // protocol or one with a dash for an option.
  std::string input = "file:" + std::filesystem::absolute(file("x.wma")).string();
  EXPECT_EQ(host->sim.processes.spawned().back().args,
            (std::vector<std::string>{"-nostdin", "-loglevel", "error", "-i", input, "-vn", "-ac",
                                      "1", "-ar", "16000", "-f", "s16le", "-"}));
}

TEST_F(DecodeTest, WithoutTheLibrariesFfmpegDecodesElseTheirErrorIsShown) {
  ASSERT_TRUE(make_tone(file("a.wav"), 1.0));
  DecodeTools tools = decode_tools(*host);
  tools.libraries = []() -> Result<const AvLibrary*> {
    // Should these names ever load, "loaded" would turn up in the message and fail the comparison
    // below.
    Result<std::unique_ptr<AvLibrary>> lib =
        AvLibrary::load({"libavutil.so.0", "libavcodec.so.0", "libavformat.so.0"});
    return err(lib ? "loaded" : lib.error());
  };
  Result<std::vector<float>> samples = decode_media_file(tools, file("a.wav"), cancel);
  ASSERT_FALSE(samples);
  EXPECT_EQ(samples.error(),
            "Библиотеки FFmpeg для чтения медиафайлов не загрузились (libavutil.so.0: cannot open "
            "shared object file: No such file or directory). Переустановите Morvane или "
            "установите ffmpeg");
  use_scripted_ffmpeg({.stdout_text = std::string("\x00\x40", 2)});
  // Taken anew, since `tools` was gathered before the scripted program was in place.
  DecodeTools with_ffmpeg = decode_tools(*host);
  with_ffmpeg.libraries = []() -> Result<const AvLibrary*> { return err("missing"); };
  samples = decode_media_file(with_ffmpeg, file("a.wav"), cancel);
  ASSERT_TRUE(samples) << samples.error();
  EXPECT_EQ(*samples, std::vector<float>{0.5f});
}

TEST_F(DecodeTest, CancelStopsTheLibrariesAtTheNextPacket) {
  ASSERT_TRUE(make_tone(file("long.flac"), 30.0));
  // Raised before the decode starts, so the outcome does not hang on timing. A full decode would
  // give 30 * 16000 = 480000 samples instead of the single scripted one.
  cancel = true;
  use_scripted_ffmpeg({.stdout_text = std::string("\x00\x40", 2)});
  // Nothing was decoded before the flag was seen, so ffmpeg's output stands.
  Result<std::vector<float>> samples = decode(file("long.flac"));
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples->size(), 1u);
}

TEST(Pcm16, OddByteIgnored) {
  // Little-endian ff 7f is 32767 and 00 80 is -32768. Both are divided by 32768, so -1.0 can be
  // reached and 1.0 cannot.
  EXPECT_EQ(pcm16_bytes_to_f32(std::string("\xff\x7f\x00\x80\x12", 5)),
            (std::vector<float>{32767.0f / 32768.0f, -1.0f}));
}

// The last dot decides and letter case is kept. A dot that opens the name starts no extension, so
// ".mp4" has none.
TEST(PathExtension, Cases) {
  EXPECT_EQ(path_extension("/a/b.MP4"), "MP4");
  EXPECT_EQ(path_extension("/a/.mp4"), std::nullopt);
  EXPECT_EQ(path_extension("/a/.."), std::nullopt);
  EXPECT_EQ(path_extension("/a/movie"), std::nullopt);
  EXPECT_EQ(path_extension("/a/talk.part2.mp4"), "mp4");
}

}  // namespace
}  // namespace morvane
