// The dictation text chain on any recognised text (valid UTF-8, as a recogniser gives), with the
// steps that change the text switched on: it answers a text, never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sim/spell_checker.h"
#include "text/dictation_text.h"
#include "text/mixed_script.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (size > 4096 || !is_valid_utf8(text)) return 0;
  static const Settings settings = [] {
    Settings s = default_settings();
    s.remove_parasites = true;
    return s;
  }();
  static const std::vector<Replacement> dictionary = {{"ноль", "0"}, {"джи пи ти", "GPT"}};
  sim::SimSpellChecker spell;
  ProcessedText out = process_dictation_text(text, settings, dictionary, spell);
  (void)fix_mixed_script(out.text);
  return 0;
}
