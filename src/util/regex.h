// Regular expressions on PCRE2 with UTF and Unicode properties. "$" matches only at the very end
// of the text. Every match runs under a backtracking limit of 1,000,000 steps; a search that hits
// the limit counts as no match, and a replacement that hits it leaves the text unchanged.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace morvane {

inline constexpr uint32_t kRegexMatchLimit = 1'000'000;

// One match: byte offsets into the searched text; a group that did not take part is nullopt.
struct RegexMatch {
  struct Span {
    size_t begin = 0;
    size_t end = 0;
  };
  std::vector<std::optional<Span>> groups;  // groups[0] is the whole match

  size_t begin() const { return groups[0]->begin; }
  size_t end() const { return groups[0]->end; }
  std::string_view group(std::string_view text, size_t n) const;
};

struct RegexOptions {
  bool case_insensitive = false;
  bool multiline = false;
};

// A compiled pattern, JIT-compiled to machine code where the platform allows (the interpreter
// otherwise, with the same results). Immutable once built; match from any thread without a lock:
// each thread reuses match data of its own.
class Regex {
 public:
  static Result<Regex> compile(std::string_view pattern, RegexOptions options = {});

  bool is_match(std::string_view text) const;
  std::optional<RegexMatch> find(std::string_view text, size_t start = 0) const;
  // Every match left to right, without overlap; an empty match advances by one character.
  // nullopt when the backtracking limit was hit.
  std::optional<std::vector<RegexMatch>> find_all(std::string_view text) const;
  // The same matches as find_all, only where each begins and ends: no groups to keep.
  std::optional<std::vector<RegexMatch::Span>> find_all_spans(std::string_view text) const;
  // "$n" (and "${n}") in the replacement stands for group n; "$$" is a dollar sign.
  std::string replace_all(std::string_view text, std::string_view replacement) const;
  std::string replace_all_literal(std::string_view text, std::string_view replacement) const;
  std::string replace_all(std::string_view text,
                          const std::function<std::string(const RegexMatch&)>& make) const;

  const std::string& pattern() const { return pattern_; }
  // Whether matches run as machine code.
  bool jit_compiled() const { return jit_; }

 private:
  enum class Outcome { match, no_match, limit };
  // `checked` skips the UTF-8 validation of the text (done by an earlier call on the same text).
  Outcome match_at(std::string_view text, size_t start, RegexMatch& out,
                   bool checked = false) const;
  // Calls `on_match` with each match of find_all in turn, all in one reused RegexMatch; false
  // when the backtracking limit was hit.
  template <class OnMatch>
  bool each_match(std::string_view text, OnMatch&& on_match) const;
  // The text with every match replaced by what `append` appends for it; the text unchanged when
  // the backtracking limit was hit.
  template <class Append>
  std::string replace_each(std::string_view text, Append&& append) const;

  std::shared_ptr<void> code_;     // pcre2_code, freed with its deleter
  std::shared_ptr<void> context_;  // pcre2_match_context with the match limit; read-only
  uint32_t pairs_ = 1;             // offset pairs of a match: the groups and the whole match
  bool jit_ = false;
  std::string pattern_;
};

// A pattern fixed in the program, compiled once on first use by its builder even when several
// threads reach it together, and kept for the life of the program.
class FixedRegex {
 public:
  explicit FixedRegex(std::function<Regex()> build) : build_(std::move(build)) {}
  const Regex& get() const;
  const Regex* operator->() const { return &get(); }

 private:
  std::function<Regex()> build_;
  mutable std::once_flag once_;
  mutable std::optional<Regex> regex_;
};

// Compiles a pattern that is part of the program; a failure is a programming error and aborts.
Regex must_compile(std::string_view pattern, RegexOptions options = {});

}  // namespace morvane
