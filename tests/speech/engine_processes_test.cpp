// The engine as a whole process: its CPU back end is chosen at run time, so it recognises on a
// processor without AVX (emulated), and, in a build with the Vulkan back end, that back end names
// the device and gives the same text as the processor (on Mesa's software Vulkan driver).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane {
namespace {

struct ProcessRun {
  int exit_code = -1;
  int signal = 0;
  std::string output;
};

std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a command line (words quoted for the shell) and keeps both its outputs. A run that
// outlasts five minutes is killed; a program ended by a signal shows as that signal, whether the
// shell or timeout(1) reports it.
ProcessRun run(const std::vector<std::string>& words) {
  std::string command = "timeout -s KILL 300 ";
  for (const std::string& w : words) command += quoted(w) + " ";
  command += "2>&1";
  ProcessRun result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    result.output.append(buffer.data(), n);
  }
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (result.exit_code > 128) result.signal = result.exit_code - 128;
  return result;
}

// The line of the driver's output that starts with `prefix`, without it.
std::string line_after(const std::string& output, const std::string& prefix) {
  size_t at = output.find(prefix);
  if (at == std::string::npos) return "<missing " + prefix + ">";
  at += prefix.size();
  return output.substr(at, output.find('\n', at) - at);
}

std::string program_on_path(const std::string& name) {
  ProcessRun found = run({"sh", "-c", "command -v " + name});
  return found.exit_code == 0 ? line_after(found.output, "") : "";
}

// Without any Vulkan driver, so the processor recognises.
std::vector<std::string> on_processor() {
  return {"env", "VK_ICD_FILENAMES=/nonexistent.json", "VK_DRIVER_FILES=/nonexistent.json",
          MORVANE_ENGINE_DRIVER, MORVANE_WHISPER_FIXTURE};
}

TEST(EngineProcess, RecognisesOnAProcessorWithoutAvx) {
  const std::string qemu = program_on_path("qemu-x86_64");
  ASSERT_FALSE(qemu.empty()) << "qemu-x86_64 is missing (scripts/setup installs qemu-user)";
  ProcessRun native = run(on_processor());
  ASSERT_EQ(native.exit_code, 0) << native.output;
  EXPECT_EQ(line_after(native.output, "device: "), "Процессор");

  // Nehalem: SSE4.2 and nothing newer (no AVX, AVX2, FMA or F16C).
  std::vector<std::string> emulated = on_processor();
  emulated.insert(emulated.begin() + 3, {qemu, "-cpu", "Nehalem"});
  ProcessRun old = run(emulated);
  EXPECT_EQ(old.signal, 0) << "ended by signal " << old.signal;
  ASSERT_EQ(old.exit_code, 0) << old.output;
  EXPECT_EQ(line_after(old.output, "text: "), line_after(native.output, "text: "));
}

#if MORVANE_VULKAN_BUILT
TEST(EngineProcess, SoftwareVulkanDeviceIsNamedAndGivesTheProcessorsText) {
  const std::string icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  ASSERT_TRUE(std::filesystem::exists(icd)) << "mesa-vulkan-drivers is missing (scripts/setup)";
  ProcessRun cpu = run(on_processor());
  ASSERT_EQ(cpu.exit_code, 0) << cpu.output;

  // The engine skips a software device unless it is named explicitly.
  ProcessRun gpu =
      run({"env", "VK_ICD_FILENAMES=" + icd, "VK_DRIVER_FILES=" + icd, "GGML_VK_VISIBLE_DEVICES=0",
           MORVANE_ENGINE_DRIVER, MORVANE_WHISPER_FIXTURE});
  ASSERT_EQ(gpu.exit_code, 0) << gpu.output;
  EXPECT_TRUE(line_after(gpu.output, "device: ").starts_with("Видеокарта llvmpipe")) << gpu.output;
  EXPECT_TRUE(line_after(gpu.output, "Vulkan нашёл: ").starts_with("llvmpipe")) << gpu.output;
  EXPECT_TRUE(line_after(gpu.output, "Видеокарты: ").starts_with("Vulkan0 (llvmpipe"))
      << gpu.output;
  EXPECT_NE(line_after(gpu.output, "Файлы драйверов Vulkan: ").find("lvp_icd.x86_64.json"),
            std::string::npos);
  EXPECT_EQ(line_after(gpu.output, "text: "), line_after(cpu.output, "text: "));
}
#endif

}  // namespace
}  // namespace morvane
