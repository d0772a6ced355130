// The text chain of text_bench against its floor: the same PCRE2 patterns run with the JIT in a
// minimal loop (pcre2_match straight into one output string, one match data per pattern), with
// the same steps between them. The outputs of every stage must be byte-identical; then both are
// timed in alternation on the 10,000-word sample (processor time of the thread) and the medians
// and their ratio (chain ÷ floor) are printed per stage and for the whole chain.
//
// Usage: text_floor [--runs N]            the side-by-side figures (default 41 runs)
//        text_floor --only chain|floor    100 passes of one side only, to time as a process
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/chars.h"
#include "text/punctuation.h"
#include "text/transcript.h"
#include "text/yo.h"
#include "text_sample.h"
#include "util/unicode.h"

namespace morvane {
namespace {

// One pattern compiled and JIT-compiled as the program compiles it, with its own match data.
class JitPattern {
 public:
  explicit JitPattern(const Regex& regex) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    const std::string& p = regex.pattern();
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &code, &offset, nullptr);
    if (!code_ || pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) != 0) {
      std::fprintf(stderr, "cannot JIT-compile %s\n", p.c_str());
      std::exit(2);
    }
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  JitPattern(const JitPattern&) = delete;
  ~JitPattern() {
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }

  // True on a match at or after `start`; begin(), end() and the group offsets then hold it.
  bool match(std::string_view text, size_t start, bool checked) {
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                       checked ? PCRE2_NO_UTF_CHECK : 0, data_, nullptr) >= 0;
  }
  size_t begin() const { return pcre2_get_ovector_pointer(data_)[0]; }
  size_t end() const { return pcre2_get_ovector_pointer(data_)[1]; }
  std::string_view group1(std::string_view text) const {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
    if (ov[2] == PCRE2_UNSET) return {};
    return text.substr(ov[2], ov[3] - ov[2]);
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

size_t char_len(std::string_view text, size_t pos) {
  auto c = static_cast<unsigned char>(text[pos]);
  return std::min<size_t>(c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4, text.size() - pos);
}

// Every match replaced by `replacement`, where "$1" stands for the first group.
std::string replace_all(JitPattern& re, std::string_view text, std::string_view replacement) {
  const bool group = replacement == "$1";
  std::string out;
  out.reserve(text.size());
  size_t pos = 0, copied = 0;
  while (pos <= text.size() && re.match(text, pos, pos > 0)) {
    out.append(text, copied, re.begin() - copied);
    out += group ? re.group1(text) : replacement;
    copied = pos = re.end();
    if (re.begin() == re.end()) {
      if (pos >= text.size()) break;
      pos += char_len(text, pos);
    }
  }
  out.append(text, copied);
  return out;
}

class Floor {
 public:
  Floor()
      : noise_(transcript_patterns().noise_tag),
        credit_(transcript_patterns().credit_tail),
        sentence_(transcript_patterns().sentence),
        hallucination_(transcript_patterns().hallucination),
        space_run_(transcript_patterns().space_run) {
    for (const auto& [regex, replacement] : punctuation_patterns()) {
      punctuation_.push_back({std::make_unique<JitPattern>(*regex), replacement});
    }
  }

  std::string clean(std::string_view raw) {
    std::string text = replace_all(noise_, raw, " ");
    if (credit_.match(text, 0, false)) text.resize(credit_.begin());
    std::vector<std::string_view> sentences;
    for (size_t pos = 0; pos <= text.size() && sentence_.match(text, pos, pos > 0);) {
      pos = sentence_.end();
      if (sentence_.end() > sentence_.begin()) {
        sentences.push_back(
            std::string_view(text).substr(sentence_.begin(), pos - sentence_.begin()));
      } else if (pos >= text.size()) {
        break;
      } else {
        pos += char_len(text, pos);
      }
    }
    while (!sentences.empty()) {
      std::string probe = to_lower(trim_edge_punct(trim_white(sentences.back())));
      if (!probe.empty() && !hallucination_.match(probe, 0, false)) break;
      sentences.pop_back();
    }
    std::string joined;
    for (std::string_view s : sentences) {
      if (!joined.empty()) joined += ' ';
      joined += trim_white(s);
    }
    std::string result(trim_white(replace_all(space_run_, joined, " ")));
    size_t pos = 0;
    while (pos < result.size()) {
      if (is_alphanumeric(next_char(result, pos))) return result;
    }
    return {};
  }

  std::string punctuate(std::string_view text) {
    std::string s(text);
    for (auto& [pattern, replacement] : punctuation_) s = replace_all(*pattern, s, replacement);
    return capitalize_line_starts(trim_space_comma_colon(s));
  }

 private:
  JitPattern noise_, credit_, sentence_, hallucination_, space_run_;
  std::vector<std::pair<std::unique_ptr<JitPattern>, std::string_view>> punctuation_;
};

// The thread's own processor time: on a machine shared with other work, wall time would count
// the time others ran.
double cpu_millis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The three stages of one side, each timed: clean-up, punctuation, ё.
struct StageTimes {
  std::vector<double> ms[3];
};

template <class Clean, class Punctuate>
std::string run_side(const std::string& text, Clean clean, Punctuate punctuate, StageTimes* t) {
  double start = cpu_millis();
  std::string cleaned = clean(text);
  if (t) t->ms[0].push_back(cpu_millis() - start);
  start = cpu_millis();
  std::string punctuated = punctuate(cleaned);
  if (t) t->ms[1].push_back(cpu_millis() - start);
  start = cpu_millis();
  std::string out = restore_yo(punctuated);
  if (t) t->ms[2].push_back(cpu_millis() - start);
  return out;
}

int compare_stages(Floor& floor, const std::string& text) {
  std::string a = clean_transcript(text), b = floor.clean(text);
  if (a != b) return std::fprintf(stderr, "clean-up differs from the floor\n"), 1;
  if (normalize_punctuation(a) != floor.punctuate(b)) {
    return std::fprintf(stderr, "punctuation differs from the floor\n"), 1;
  }
  return 0;
}

int run(int argc, char** argv) {
  int runs = 41;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  const std::string text = dictated_sample_text();
  Floor floor;
  auto chain_clean = [](const std::string& s) { return clean_transcript(s); };
  auto chain_punct = [](const std::string& s) { return normalize_punctuation(s); };
  auto floor_clean = [&floor](const std::string& s) { return floor.clean(s); };
  auto floor_punct = [&floor](const std::string& s) { return floor.punctuate(s); };
  if (int differs = compare_stages(floor, text)) return differs;
  restore_yo("еще");  // the ё dictionary is built once, outside the timed runs
  if (!only.empty()) {
    for (int i = 0; i < 100; ++i) {
      std::string out = only == "floor" ? run_side(text, floor_clean, floor_punct, nullptr)
                                        : run_side(text, chain_clean, chain_punct, nullptr);
      if (out.empty()) return 1;
    }
    return 0;
  }
  StageTimes chain, jit;
  for (int i = 0; i < runs; ++i) {
    run_side(text, chain_clean, chain_punct, &chain);
    run_side(text, floor_clean, floor_punct, &jit);
  }
  const char* names[] = {"clean_transcript", "normalize_punctuation", "restore_yo"};
  std::vector<double> chain_total(runs), floor_total(runs);
  std::printf("%-22s %10s %10s %8s\n", "stage (10,000 words)", "chain ms", "floor ms", "ratio");
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < runs; ++i) {
      chain_total[i] += chain.ms[s][i];
      floor_total[i] += jit.ms[s][i];
    }
    double c = median(chain.ms[s]), f = median(jit.ms[s]);
    std::printf("%-22s %10.3f %10.3f %7.2f×\n", names[s], c, f, c / f);
  }
  double c = median(chain_total), f = median(floor_total);
  std::printf("%-22s %10.3f %10.3f %7.2f×\n", "whole chain", c, f, c / f);
  std::printf("(median of %d alternating runs; the outputs are byte-identical)\n", runs);
  return 0;
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  return morvane::run(argc, argv);
}
