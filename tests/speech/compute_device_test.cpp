// The engine's log lines: device names, the back-end choice, the label and the report.
#include "speech/compute_device.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "util/log.h"

namespace morvane {
namespace {

// Feeds DeviceLog the engine's log lines one at a time and checks what it makes of them: the
// remembered devices, the label for the chosen back end, and the warnings passed on to the
// program's log. The report joins that state with facts handed in by the caller, such as the
// loader hint and the driver files. The driver file search and the load figure read folders, so
// their tests build small trees in a temporary directory. These constants are ggml's log levels,
// which decide whether a line is forwarded.
constexpr int kInfo = 2;
constexpr int kWarn = 3;
constexpr int kError = 4;
constexpr int kCont = 5;

TEST(DeviceLog, RemembersDevicesAndTheBackEndChoice) {
  LogRing ring;
  DeviceLog log;
  EXPECT_EQ(log.label(), "");
  EXPECT_EQ(format_gpu_report(log, std::nullopt),
            "Видеокарты: \nVulkan прописан в реестре: нет\nФайлы драйверов Vulkan: нет\n"
            "Подсказка загрузчику: нет\nVulkan нашёл: ничего\nРаспознавание: модель не загружена");

  log.on_engine_line(kInfo,
                     "ggml_vulkan: 0 = NVIDIA GeForce RTX 3060 (NVIDIA) | uma: 0 | fp16: 1\n");
  // The same device reported again, with a shorter tail, adds no second entry: the name ends
  // before the first " | ".
  log.on_engine_line(kInfo, "ggml_vulkan: 0 = NVIDIA GeForce RTX 3060 (NVIDIA) | uma: 0\n");
  log.on_engine_line(kInfo, "ggml_vulkan: 1 = Radeon (AMD) (AMD)\n");
  log.on_engine_line(kInfo, "ggml_vulkan: Found 2 Vulkan devices:\n");  // no " = ": not a device
  EXPECT_EQ(log.devices(),
            (std::vector<std::string>{"NVIDIA GeForce RTX 3060 (NVIDIA)", "Radeon (AMD) (AMD)"}));
  EXPECT_EQ(log.label(), "");  // no back end chosen yet
  log.on_engine_line(kInfo, "whisper_backend_init_gpu: using Vulkan0 backend\n");
  // The label drops the maker in the last brackets, which the device list keeps.
  EXPECT_EQ(log.label(), "Видеокарта NVIDIA GeForce RTX 3060");
  // A later back-end line replaces the earlier choice, but the devices found stay in the report.
  log.on_engine_line(kInfo, "whisper_backend_init_gpu: no GPU found\n");
  EXPECT_EQ(log.label(), "Процессор");
  EXPECT_EQ(format_gpu_report(log, "/etc/vk.json"),
            "Видеокарты: \nVulkan прописан в реестре: нет\nФайлы драйверов Vulkan: нет\n"
            "Подсказка загрузчику: /etc/vk.json\n"
            "Vulkan нашёл: NVIDIA GeForce RTX 3060 (NVIDIA); Radeon (AMD) (AMD)\n"
            "Распознавание: Процессор");
  EXPECT_TRUE(ring.snapshot().empty());  // none of these lines is a warning
}

TEST(DeviceLog, ForwardsWarningsAndErrorsOnly) {
  LogRing ring;
  DeviceLog log;
  log.on_engine_line(kWarn, "  model is old  \n");
  log.on_engine_line(kError, "out of memory\n");
  // A continuation line is dropped even when it follows an error. The blank error further down is
  // dropped too, as nothing is left of it after trimming, so five lines give two.
  log.on_engine_line(kCont, "continued error text\n");
  log.on_engine_line(kInfo, "loading model\n");
  log.on_engine_line(kError, " \n");
  const auto lines = ring.snapshot();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" whisper: model is old"));
  EXPECT_TRUE(lines[1].ends_with(" whisper: out of memory"));

  DeviceLog gpu_without_names;
  // With no device line seen before, there is no name to show and the label stays general.
  gpu_without_names.on_engine_line(kInfo, "whisper_backend_init_gpu: using CUDA0 backend");
  EXPECT_EQ(gpu_without_names.label(), "Видеокарта");
}

TEST(DeviceLog, ReportListsTheEnginesGraphicsDevicesAndDriverManifests) {
  DeviceLog log;
  // The graphics devices passed in and those read from the log are separate lists, so the report
  // can name two cards and still say that Vulkan found nothing.
  EXPECT_EQ(format_gpu_report(log, std::nullopt, {"Vulkan0 (Radeon RX 6600)", "Vulkan1 (UHD 770)"},
                              {"/usr/share/vulkan/icd.d/radeon_icd.x86_64.json"}),
            "Видеокарты: Vulkan0 (Radeon RX 6600); Vulkan1 (UHD 770)\n"
            "Vulkan прописан в реестре: нет\n"
            "Файлы драйверов Vulkan: /usr/share/vulkan/icd.d/radeon_icd.x86_64.json\n"
            "Подсказка загрузчику: нет\n"
            "Vulkan нашёл: ничего\n"
            "Распознавание: модель не загружена");

  // The temporary folder stands in for the file system root. A root without the driver folders
  // gives an empty list, not an error.
  test::TempDir root;
  EXPECT_TRUE(vulkan_driver_manifests(root.path()).empty());
  test::write_file(root / "usr/share/vulkan/icd.d/lvp_icd.x86_64.json", "{}");
  test::write_file(root / "usr/share/vulkan/icd.d/intel_icd.x86_64.json", "{}");
  test::write_file(root / "usr/share/vulkan/icd.d/README", "");
  test::write_file(root / "etc/vulkan/icd.d/custom.json", "{}");
  const std::string base = root.path().string() + "/";
  // Files are sorted by name within a folder, so intel comes before lvp although it was written
  // later, but usr/share stays ahead of etc. README is left out because it is not a .json file.
  EXPECT_EQ(vulkan_driver_manifests(root.path()),
            (std::vector<std::string>{base + "usr/share/vulkan/icd.d/intel_icd.x86_64.json",
                                      base + "usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
                                      base + "etc/vulkan/icd.d/custom.json"}));
}

TEST(GpuLoad, TheBusiestCardsDriverFigureOrNone) {
  struct Card {
    const char* name;
    const char* busy;  // nullptr: the driver offers no figure
  };
  // Only plain card names count: the connector card1-DP-1 is ignored although its 99 is the
  // highest figure. A figure above 100 is skipped like unreadable text. A load of 0 is a real
  // answer, distinct from having none.
  struct Case {
    std::vector<Card> cards;
    std::optional<uint32_t> load;
  } cases[] = {
      {{}, std::nullopt},
      {{{"card0", nullptr}, {"renderD128", "50"}}, std::nullopt},  // no card with a figure
      {{{"card0", "30\n"}, {"card1", "75\n"}, {"card1-DP-1", "99"}}, 75u},
      {{{"card0", "0\n"}}, 0u},
      {{{"card0", "busy"}, {"card1", "101"}, {"card2", "12"}}, 12u},  // unreadable figures skipped
  };
  for (const Case& c : cases) {
    test::TempDir drm;
    std::string names;
    for (const Card& card : c.cards) {
      names += std::string(card.name) + " ";
      // The device folder exists even for a card without a figure, so that case tests a missing
      // file and not a missing folder.
      std::filesystem::create_directories(drm / card.name / "device");
      if (card.busy) test::write_file(drm / card.name / "device" / "gpu_busy_percent", card.busy);
    }
    EXPECT_EQ(gpu_busy_percent(drm.path()), c.load) << names;
  }
  EXPECT_EQ(gpu_busy_percent("/nonexistent/drm"), std::nullopt);
}

}  // namespace
}  // namespace morvane
