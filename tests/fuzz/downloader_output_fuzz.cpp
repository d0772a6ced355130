// The downloader's output on any bytes: its error text, the error line, a progress line and the
// checksum list, each a value, never a crash; progress is a finite fraction.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/downloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)map_downloader_error(text);
  (void)find_error_line(text);
  if (!std::isfinite(downloader_progress(text))) __builtin_trap();
  (void)listed_sum(text, kDownloaderAsset);
  return 0;
}
