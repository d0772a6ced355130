// Compiles patterns with PCRE2 and runs all matching through `match_at`, which copies the group
// positions out of a per-thread buffer into a RegexMatch. `each_match` steps through a text on top
// of it, and the list and replace functions only differ in what they do with each match. A match
// that hits a limit or an engine error is kept apart from "no match": the list functions then
// return nothing and the replace functions return the text unchanged. Positions are byte offsets,
// so a RegexMatch is only meaningful together with the text it was found in.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "util/regex.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>

namespace morvane {

namespace {

pcre2_code* code_of(const std::shared_ptr<void>& p) {
  return static_cast<pcre2_code*>(p.get());
}

// Match data of one thread, reused by all its matches and grown for the pattern with the most
// groups it has met. Each thread has its own, so no match shares it with another thread.
class ThreadMatchData {
 public:
  ThreadMatchData() = default;
  ThreadMatchData(const ThreadMatchData&) = delete;
  ThreadMatchData& operator=(const ThreadMatchData&) = delete;
  ~ThreadMatchData() { pcre2_match_data_free(data_); }

  // A larger buffer serves smaller patterns too, so it is only replaced when too small. Returns
  // null when the allocation fails; the next call then tries again.
  pcre2_match_data* with_pairs(uint32_t pairs) {
    if (!data_ || pcre2_get_ovector_count(data_) < pairs) {
      pcre2_match_data_free(data_);
      data_ = pcre2_match_data_create(pairs, nullptr);
    }
    return data_;
  }

 private:
  pcre2_match_data* data_ = nullptr;
};

pcre2_match_data* thread_match_data(uint32_t pairs) {
  thread_local ThreadMatchData data;
  return data.with_pairs(pairs);
}

// `pos` must be at the first byte of a character, because the length is read from that byte alone.
size_t utf8_char_len(std::string_view text, size_t pos) {
  auto c = static_cast<unsigned char>(text[pos]);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, text.size() - pos);
}

// Appends the replacement with "$n", "${n}" and "$$" expanded.
void expand(std::string& out, std::string_view text, std::string_view repl, const RegexMatch& m) {
  // Anything that is not a complete reference stays as written: a last "$", "$x" or "${1" without
  // its brace. Digits are taken greedily, so "$10" means group 10; group 1 followed by a zero is
  // "${1}0".
  for (size_t i = 0; i < repl.size(); ++i) {
    if (repl[i] != '$' || i + 1 >= repl.size()) {
      out += repl[i];
      continue;
    }
    size_t j = i + 1;
    bool braced = repl[j] == '{';
    if (repl[j] == '$') {
      out += '$';
      i = j;
      continue;
    }
    if (braced) ++j;
    size_t digits_start = j;
    size_t n = 0;  // saturates: a number past every group names none
    for (; j < repl.size() && repl[j] >= '0' && repl[j] <= '9'; ++j) {
      // With 2 groups (the whole match and one capture), "$12" goes 1, then 12, and stays there
      // however many digits follow, so `n` cannot overflow. Such a reference expands to nothing.
      n = n > m.groups.size() ? n : n * 10 + static_cast<size_t>(repl[j] - '0');
    }
    if (j == digits_start || (braced && (j >= repl.size() || repl[j] != '}'))) {
      out += '$';
      continue;
    }
    if (n < m.groups.size()) out += m.group(text, n);
    // The loop's own increment follows: a braced reference ends on its "}", an unbraced one on its
    // last digit.
    i = braced ? j : j - 1;
  }
}

}  // namespace

std::string_view RegexMatch::group(std::string_view text, size_t n) const {
  if (n >= groups.size() || !groups[n]) return {};
  return text.substr(groups[n]->begin, groups[n]->end - groups[n]->begin);
}

Result<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
  // UTF matches whole characters instead of bytes, and UCP lets \w, \d and \b follow Unicode, so
  // Cyrillic letters are word characters. DOLLAR_ENDONLY keeps "$" from matching before a final
  // line feed; PCRE2 ignores it when multiline is set.
  uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;
  if (options.case_insensitive) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                &code, &offset, nullptr);
  if (!c) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(code, msg, sizeof msg);
    return err(std::string(reinterpret_cast<char*>(msg)) + " at offset " + std::to_string(offset));
  }
  Regex r;
  // From here `r` owns the compiled code, so the error return below frees it.
  r.code_ = std::shared_ptr<void>(c, [](void* p) { pcre2_code_free(static_cast<pcre2_code*>(p)); });
  r.pattern_ = std::string(pattern);
  // Machine code where the platform has a JIT; otherwise the interpreter runs the same pattern.
  r.jit_ = pcre2_jit_compile(c, PCRE2_JIT_COMPLETE) == 0;
  pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
  if (!ctx) return err("out of memory for a match context");
  // Bounds the backtracking of one match, so a costly pattern ends in an error instead of running
  // on.
  pcre2_set_match_limit(ctx, kRegexMatchLimit);
  r.context_ = std::shared_ptr<void>(
      ctx, [](void* p) { pcre2_match_context_free(static_cast<pcre2_match_context*>(p)); });
  uint32_t groups = 0;
  pcre2_pattern_info(c, PCRE2_INFO_CAPTURECOUNT, &groups);
  // One more than the highest group number, for the whole match in slot 0: "(a)(b)" needs 3.
  r.pairs_ = groups + 1;
  return r;
}

Regex::Outcome Regex::match_at(std::string_view text, size_t start, RegexMatch& out,
                               bool checked) const {
  pcre2_code* c = code_of(code_);
  auto* ctx = static_cast<pcre2_match_context*>(context_.get());
  pcre2_match_data* md = thread_match_data(pairs_);
  if (!md) return Outcome::limit;
  auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  uint32_t flags = checked ? PCRE2_NO_UTF_CHECK : 0;
  int rc = pcre2_match(c, subject, text.size(), start, flags, md, ctx);
  // The machine code counts its steps otherwise and has a smaller stack: where it gives up, the
  // interpreter decides, so results are the interpreter's in every case.
  if (jit_ && (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT)) {
    rc = pcre2_match(c, subject, text.size(), start, flags | PCRE2_NO_JIT, md, ctx);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return Outcome::no_match;
  if (rc < 0) return Outcome::limit;  // limit hit, invalid UTF-8 or another engine error
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  size_t n = pairs_;
  out.groups.assign(n, std::nullopt);
  // `rc` is one more than the highest group that took part. For "(a)|(b)" on "a" it is 2, and
  // group 2 keeps its nullopt; on "b" it is 3, and group 1 is marked unset.
  for (size_t i = 0; i < n && i < static_cast<size_t>(rc); ++i) {
    if (ov[2 * i] != PCRE2_UNSET) out.groups[i] = RegexMatch::Span{ov[2 * i], ov[2 * i + 1]};
  }
  return Outcome::match;
}

bool Regex::is_match(std::string_view text) const {
  return find(text).has_value();
}

std::optional<RegexMatch> Regex::find(std::string_view text, size_t start) const {
  RegexMatch m;
  // A start equal to the size is allowed, since an empty match can lie at the end. A limit or
  // invalid UTF-8 also gives nullopt here, so callers, `is_match` included, cannot tell it from no
  // match.
  if (start > text.size() || match_at(text, start, m) != Outcome::match) return std::nullopt;
  return m;
}

template <class OnMatch>
bool Regex::each_match(std::string_view text, OnMatch&& on_match) const {
  RegexMatch m;
  size_t pos = 0;
  while (pos <= text.size()) {
    // Validating the UTF-8 once is enough; per call it would make long texts quadratic.
    Outcome o = match_at(text, pos, m, pos > 0);
    if (o == Outcome::limit) return false;
    if (o == Outcome::no_match) break;
    on_match(m);
    pos = m.end();
    // An empty match would be found again at the same place forever, so the search moves on by one
    // whole character; half a character would be an invalid start. That character stays in a
    // replaced text: "x*" replaced by "-" turns "axb" into "-a--b-".
    if (m.begin() == m.end()) {
      if (pos >= text.size()) break;
      pos += utf8_char_len(text, pos);
    }
  }
  return true;
}

std::optional<std::vector<RegexMatch>> Regex::find_all(std::string_view text) const {
  std::vector<RegexMatch> all;
  if (!each_match(text, [&all](const RegexMatch& m) { all.push_back(m); })) return std::nullopt;
  return all;
}

std::optional<std::vector<RegexMatch::Span>> Regex::find_all_spans(std::string_view text) const {
  std::vector<RegexMatch::Span> all;
  auto keep = [&all](const RegexMatch& m) { all.push_back({m.begin(), m.end()}); };
  if (!each_match(text, keep)) return std::nullopt;
  return all;
}

// One pass that appends to the output as it goes: no list of matches, no string per match.
template <class Append>
std::string Regex::replace_each(std::string_view text, Append&& append) const {
  std::string out;
  size_t last = 0;
  bool complete = each_match(text, [&](const RegexMatch& m) {
    if (out.empty()) out.reserve(text.size());
    out.append(text.substr(last, m.begin() - last));
    append(out, m);
    last = m.end();
  });
  // Drops what was built so far, so a caller never gets a half-replaced text.
  if (!complete) return std::string(text);
  out.append(text.substr(last));
  return out;
}

std::string Regex::replace_all(std::string_view text,
                               const std::function<std::string(const RegexMatch&)>& make) const {
  // `make` may run other patterns on this thread: the match holds its own copy of the positions,
  // not the shared buffer.
  return replace_each(text, [&](std::string& out, const RegexMatch& m) { out += make(m); });
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
  if (replacement.find('$') == std::string_view::npos)
    return replace_all_literal(text, replacement);
  return replace_each(
      text, [&](std::string& out, const RegexMatch& m) { expand(out, text, replacement, m); });
}

std::string Regex::replace_all_literal(std::string_view text, std::string_view replacement) const {
  return replace_each(text, [&](std::string& out, const RegexMatch&) { out += replacement; });
}

const Regex& FixedRegex::get() const {
  // Threads arriving during the first build wait for it. If the build throws, the next call tries
  // again.
  std::call_once(once_, [this] { regex_.emplace(build_()); });
  return *regex_;
}

Regex must_compile(std::string_view pattern, RegexOptions options) {
  auto r = Regex::compile(pattern, options);
  if (!r) {
    // The length is passed because a string_view need not end in a NUL.
    std::fprintf(stderr, "invalid built-in pattern %.*s: %s\n", static_cast<int>(pattern.size()),
                 pattern.data(), r.error().c_str());
    std::abort();
  }
  return std::move(r).value();
}

}  // namespace morvane
