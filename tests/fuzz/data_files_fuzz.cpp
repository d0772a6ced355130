// The readers of the data folder's files on any bytes: settings, history, dictionary, snippets
// and application rules each answer a value or an error, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/app_rule.h"
#include "store/records.h"
#include "store/settings.h"
#include "util/json_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)deserialize_settings(text);
  auto value = parse_json(text, kUserFileReading);
  if (!value) return 0;
  for (KeyOrder order : {KeyOrder::as_written, KeyOrder::sorted}) {
    if (auto settings = decode_settings(*value, order)) (void)settings_file_text(*settings);
    if (auto entries = decode_entries(*value, order)) {
      (void)entries_json_text(*entries, JsonStyle::pretty);
    }
    (void)decode_replacements(*value, order);
    (void)decode_snippets(*value, order);
    (void)decode_app_rules(*value, order);
  }
  (void)settings_from_value(*value);
  return 0;
}
