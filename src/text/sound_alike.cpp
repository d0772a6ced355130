/*
 * Finds spans of words that sound like a dictionary entry and puts the entry's canonical form in
 * their place. Spans are reduced to Latin sound keys and compared with the entry's keys by edit
 * distance. apply_smart_dictionary builds one Windows object per call and runs an EntryScan over
 * it for each entry that has keys; a scan yields at most one candidate per start word. The
 * candidates are then sorted, picked greedily without overlap, and written into the text from
 * right to left. Windows fills its cache while the scans run, so they share it one after another.
 */
#include "text/sound_alike.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

#include "text/spell.h"
#include "util/regex.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// Latin output of a lower-case Cyrillic letter; nullptr for any other character.
const char* cyrillic_latin(char32_t c) {
  switch (c) {
    case U'а':
      return "a";
    case U'б':
      return "b";
    case U'в':
      return "v";
    case U'г':
    case U'ґ':
      return "g";
    case U'д':
      return "d";
    case U'е':
    case U'ё':
    case U'э':
    case U'є':
      return "e";
    case U'ж':
      return "zh";
    case U'з':
      return "z";
    case U'и':
    case U'й':
    case U'ы':
    case U'і':
    case U'ї':
      return "i";
    case U'к':
      return "k";
    case U'л':
      return "l";
    case U'м':
      return "m";
    case U'н':
      return "n";
    case U'о':
      return "o";
    case U'п':
      return "p";
    case U'р':
      return "r";
    case U'с':
      return "s";
    case U'т':
      return "t";
    case U'у':
      return "u";
    case U'ф':
      return "f";
    case U'х':
      return "h";
    case U'ц':
      return "ts";
    case U'ч':
      return "ch";
    case U'ш':
    case U'щ':
      return "sh";
    // The two signs give an empty string, not nullptr: the caller counts them as mapped and adds
    // nothing, while nullptr sends a character on to the letter and digit test.
    case U'ъ':
    case U'ь':
      return "";
    case U'ю':
      return "yu";
    case U'я':
      return "ya";
    default:
      return nullptr;
  }
}

// Folding of Latin spellings, applied in this order; "ch" hides behind U+0001 meanwhile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kLatinFolding{{
    {"ch", "\x01"}, {"ph", "f"},  {"ck", "k"},  {"qu", "kv"}, {"q", "k"},   {"x", "ks"},
    {"w", "v"},     {"th", "t"},  {"ee", "i"},  {"ea", "i"},  {"oo", "u"},  {"ou", "u"},
    {"au", "o"},    {"aw", "o"},  {"ai", "ei"}, {"ay", "ei"}, {"j", "dzh"}, {"ce", "se"},
    {"ci", "si"},   {"cy", "si"}, {"c", "k"},   {"y", "i"},
}};

// One pass from left to right; inserted text is not searched again. `find` must not be empty, or
// `pos` would stop advancing and the loop would not end.
void replace_every(std::string& text, std::string_view find, std::string_view with) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(find, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += with;
    pos = hit + find.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

// Canonical decomposition with the combining marks dropped: "é" → "e".
std::string strip_marks(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  // If ICU reports an error, the text goes on with its marks, so the key is less tolerant but
  // still usable.
  if (U_FAILURE(status)) return text;
  icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string out;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    // The string is UTF-16, so a character outside the basic plane advances the index by two
    // units.
    i += U16_LENGTH(c);
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0) append_utf8(out, static_cast<char32_t>(c));
  }
  return out;
}

bool has_cyrillic(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = next_char(text, pos);
    if (c >= 0x400 && c <= 0x4FF) return true;
  }
  return false;
}

bool is_vowel(char32_t c) {
  return c == U'a' || c == U'e' || c == U'i' || c == U'o' || c == U'u';
}

void fold_latin(std::string& word) {
  // The order of the table matters. "ch" has to be hidden and "ck", "ce", "ci" and "cy" handled
  // before the bare "c" becomes "k", and "cy" must come before "y" becomes "i".
  for (const auto& [find, with] : kLatinFolding) replace_every(word, find, with);
  replace_every(word, "\x01", "ch");
  std::u32string chars = to_u32(word);
  // Drops a silent final "e" after a consonant, counting the length after folding: "claude" has
  // become "klode", five characters, and turns into "klod", while a four-character "node" keeps
  // its "e". Removing one byte is enough because "e" is ASCII.
  if (chars.size() > 4 && chars.back() == U'e' && !is_vowel(chars[chars.size() - 2])) {
    word.pop_back();
  }
}

char32_t devoiced(char32_t c) {
  switch (c) {
    case U'b':
      return U'p';
    case U'd':
      return U't';
    case U'g':
      return U'k';
    case U'v':
      return U'f';
    case U'z':
      return U's';
    default:
      return c;
  }
}

// Every run of one character merged into one.
std::u32string merge_runs(std::u32string_view chars) {
  std::u32string out;
  for (char32_t c : chars) {
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  return out;
}

// Apostrophes and hyphens may follow the first character, so "что-то" is one word here, although
// its sound key is built from two tokens.
const FixedRegex kWordPattern([] { return must_compile(R"([\p{L}\p{N}][\p{L}\p{N}'’\-]*)"); });
const FixedRegex kPunctuationPattern([] { return must_compile(R"([.,!?;:«»"()…])"); });

// `begin` and `end` are byte offsets into the text, `end` exclusive; `chars` counts characters,
// which the length tests need because a Cyrillic letter takes two bytes.
struct Word {
  size_t begin = 0;
  size_t end = 0;
  size_t chars = 0;
};

std::vector<Word> find_words(std::string_view text) {
  std::vector<Word> words;
  auto matches = kWordPattern->find_all(text);
  // If the engine gives up, no words are returned and apply_smart_dictionary hands the text back
  // unchanged.
  if (!matches) return words;
  for (const auto& m : *matches) {
    words.push_back(
        {m.begin(), m.end(), count_scalars(text.substr(m.begin(), m.end() - m.begin()))});
  }
  return words;
}

// Character counts of the first and the last space-separated piece of the canonical.
std::pair<size_t, size_t> edge_piece_chars(std::string_view canonical) {
  // Without a space both searches give npos and both counts cover the whole canonical; "big data"
  // gives 3 and 4.
  size_t first_space = canonical.find(' ');
  size_t last_space = canonical.rfind(' ');
  std::string_view first = canonical.substr(0, first_space);
  std::string_view last =
      last_space == std::string_view::npos ? canonical : canonical.substr(last_space + 1);
  return {count_scalars(first), count_scalars(last)};
}

size_t levenshtein(std::u32string_view x, std::u32string_view y) {
  if (x.empty()) return y.size();
  if (y.empty()) return x.size();
  // One row of the distance table is enough. Before row[j] is overwritten, its old value is saved
  // in `above`; it is the cell above now and the diagonal cell for the next column.
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// The lowest score of the entry's keys that the window key comes close enough to.
std::optional<double> key_score(const std::u32string& window_key, const MatchEntry& entry) {
  std::optional<double> best;
  for (const auto& q : entry.keys) {
    std::u32string key = to_u32(q);
    size_t c = key.size();
    size_t d = levenshtein(window_key, key);
    // The tolerance grows with the length of the entry's key. A strict entry allows one edit from
    // 9 characters on; the others allow one from 5 and two from 12. Shorter keys must match
    // exactly.
    size_t allowed = entry.strict ? (c >= 9 ? 1 : 0) : (c >= 12 ? 2 : c >= 5 ? 1 : 0);
    // An empty key is dropped here, since a window key has at least three characters and no edit
    // is allowed. That protects the front() call and the division below.
    if (d > allowed) continue;
    // A different first character is accepted only for a key of 8 or more characters with a
    // distance of at most 1.
    if (window_key.front() != key.front() && !(c >= 8 && d <= 1)) continue;
    // Dividing by the length makes keys comparable: one edit in 5 characters scores 0.2, one edit
    // in 10 scores 0.1.
    double score = static_cast<double>(d) / static_cast<double>(c);
    if (!best || score < *best) best = score;
  }
  return best;
}

// Also the size of each word's memo row, so a window passed to the cached methods must not be
// longer than this.
constexpr size_t kLongestWindow = 7;

// The word windows of one text. Their lower-cased texts and sound keys are the same for every
// entry, so each is computed once per call, when first needed.
class Windows {
 public:
  Windows(std::string_view text, std::vector<Word> words)
      : text_(text), words_(std::move(words)), memo_(words_.size()) {}

  size_t word_count() const { return words_.size(); }
  size_t word_chars(size_t i) const { return words_[i].chars; }
  const Word& word(size_t i) const { return words_[i]; }

  // The text from the start of word `first` to the end of word `last`.
  std::string_view span(size_t first, size_t last) const {
    return text_.substr(words_[first].begin, words_[last].end - words_[first].begin);
  }

  // The returned reference stays valid for the life of the object, because the memo vector is
  // never resized after construction. The same holds for key().
  const std::string& lower(size_t first, size_t last) {
    Memo& m = memo(first, last);
    if (!m.lower) m.lower = to_lower(span(first, last));
    return *m.lower;
  }

  const std::u32string& key(size_t first, size_t last) {
    Memo& m = memo(first, last);
    if (!m.key) m.key = to_u32(phonetic_key(span(first, last)));
    return *m.key;
  }

  bool has_punctuation(size_t first, size_t last) {
    Memo& m = memo(first, last);
    if (!m.punctuation) m.punctuation = kPunctuationPattern->is_match(span(first, last));
    return *m.punctuation;
  }

 private:
  struct Memo {
    std::optional<std::string> lower;
    std::optional<std::u32string> key;
    std::optional<bool> punctuation;
  };

  // Rows are indexed by the first word and columns by the window length minus one.
  Memo& memo(size_t first, size_t last) { return memo_[first][last - first]; }

  // A view, so the text must outlive this object. The order of the members matters as well: memo_
  // takes its size from words_, which has to be initialised first.
  std::string_view text_;
  std::vector<Word> words_;
  std::vector<std::array<Memo, kLongestWindow>> memo_;
};

// The windows of the text scanned for one entry.
class EntryScan {
 public:
  EntryScan(Windows& windows, const MatchEntry& entry, SpellChecker& spell)
      : windows_(windows),
        entry_(entry),
        spell_(spell),
        canonical_lower_(to_lower(entry.canonical)) {
    std::tie(first_piece_chars_, last_piece_chars_) = edge_piece_chars(entry.canonical);
    // Must come after canonical_lower_ is set, since the windows are compared with it.
    mark_protected();
  }

  void add_candidates(std::vector<SmartCandidate>& out) {
    for (size_t p = 0; p < windows_.word_count(); ++p) {
      if (auto best = best_window(p)) {
        out.push_back({entry_.canonical, p, best->first, best->second});
      }
    }
  }

 private:
  // Words that already read as the canonical form are never part of a window.
  void mark_protected() {
    size_t longest = std::min<size_t>(entry_.max_words, 4);
    size_t n = windows_.word_count();
    for (size_t p = 0; p < n; ++p) {
      for (size_t l = 1; l <= longest && p + l <= n; ++l) {
        if (windows_.lower(p, p + l - 1) == canonical_lower_) {
          for (size_t i = p; i < p + l; ++i) protected_.insert(i);
        }
      }
    }
  }

  bool any_protected(size_t first, size_t last) const {
    // The set is ordered, so the first protected index not below `first` decides: the range is hit
    // exactly when that index is not beyond `last`.
    auto it = protected_.lower_bound(first);
    return it != protected_.end() && *it <= last;
  }

  // is_known_word answers no for words under three characters and for words with a digit or
  // hyphen, so a single such word makes the whole window count as not all known.
  bool all_known(size_t first, size_t last) const {
    for (size_t i = first; i <= last; ++i) {
      if (!is_known_word(spell_, windows_.span(i, i))) return false;
    }
    return true;
  }

  // The best window starting at word p: its last word and score. Some tests end the search
  // ("break"), others only skip one length ("continue").
  std::optional<std::pair<size_t, double>> best_window(size_t p) {
    std::optional<std::pair<size_t, double>> best;
    // The heard form may have up to two words more than max_words, because a name can be
    // recognised in pieces.
    size_t longest = std::min<size_t>(entry_.max_words + 2, kLongestWindow);
    for (size_t l = 1; l <= longest; ++l) {
      if (p + l > windows_.word_count()) continue;
      size_t last = p + l - 1;
      // Ends the search because each longer window from p would contain the protected word too.
      if (any_protected(p, last)) break;
      if (l >= 2) {
        // The start word is the same for all lengths, so a start too short for the canonical's
        // first piece ends the search. The last word changes with the length, so the next test
        // skips only this one.
        if (first_piece_chars_ >= 3 && windows_.word_chars(p) < 3) break;
        if (last_piece_chars_ >= 3 && windows_.word_chars(last) < 3) continue;
        // A mark inside this window is also inside the longer ones, hence the break.
        if (windows_.has_punctuation(p, last)) break;
      }
      // A start word that begins the written form itself gets no candidate at all.
      if (windows_.lower(p, last) == canonical_lower_) return std::nullopt;
      // One known word is skipped alone but may still open a longer window, as when a name is
      // heard as several ordinary words.
      if (l == 1 && is_known_word(spell_, windows_.span(p, p))) continue;
      if (l >= 2 && entry_.strict && all_known(p, last)) continue;
      const std::u32string& key = windows_.key(p, last);
      if (key.size() < 3) continue;
      // The strict comparison keeps the shorter window when two lengths score the same.
      if (auto score = key_score(key, entry_); score && (!best || *score < best->second)) {
        best = std::pair{last, *score};
      }
    }
    return best;
  }

  // The scan only borrows these three objects; it is a temporary that ends before they do.
  Windows& windows_;
  const MatchEntry& entry_;
  SpellChecker& spell_;
  std::string canonical_lower_;
  size_t first_piece_chars_ = 0;
  size_t last_piece_chars_ = 0;
  std::set<size_t> protected_;
};

}  // namespace

// Maps Cyrillic letters first and strips accents afterwards, so "й" and "ё" go through the table
// before they could be decomposed. Characters that are neither letters nor digits vanish.
std::string transliterate_to_latin(std::string_view token) {
  std::string lower = to_lower(token);
  std::string mapped;
  size_t pos = 0;
  while (pos < lower.size()) {
    char32_t c = next_char(lower, pos);
    if (const char* latin = cyrillic_latin(c)) {
      mapped += latin;
    } else if (is_letter(c) || is_number(c)) {
      append_utf8(mapped, c);
    }
  }
  std::string word = strip_marks(mapped);
  // The Latin spelling rules must not touch a transliterated word: its "ch" and "zh" are already
  // sounds. Only the "y" from "ю" and "я" is aligned with the "i" that fold_latin produces.
  if (has_cyrillic(lower)) {
    replace_every(word, "y", "i");
  } else {
    fold_latin(word);
  }
  std::u32string out;
  for (char32_t c : to_u32(word)) {
    // Vowels are folded before the comparison with the previous character, so pairs that become
    // equal merge: "mail" turns into "meil" and then "mil", the same as "мейл".
    if (c == U'e') c = U'i';
    if (c == U'o') c = U'a';
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  if (!out.empty()) out.back() = devoiced(out.back());
  return to_utf8(out);
}

// Each token is folded alone because the choice of alphabet, the silent "e" and the final
// devoicing depend on the single word. Neighbouring separators just add empty tokens.
std::string transliterate_words(std::string_view text) {
  std::string out;
  size_t token_start = 0, pos = 0;
  while (pos < text.size()) {
    size_t char_start = pos;
    char32_t c = next_char(text, pos);
    if (is_whitespace(c) || c == U'-') {
      out += transliterate_to_latin(text.substr(token_start, char_start - token_start));
      token_start = pos;
    }
  }
  out += transliterate_to_latin(text.substr(token_start));
  return out;
}

std::string phonetic_key(std::string_view text) {
  // Folding merges runs only inside a token; this second pass merges across token borders, so "чат
  // ти" becomes "chatti" and then "chati".
  return to_utf8(merge_runs(to_u32(transliterate_words(text))));
}

size_t edit_distance(std::string_view a, std::string_view b) {
  return levenshtein(to_u32(a), to_u32(b));
}

void sort_dictionary_candidates(std::vector<SmartCandidate>& candidates) {
  // Candidates are created entry by entry, and by start word within an entry, so on a full tie the
  // earlier entry wins.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const SmartCandidate& a, const SmartCandidate& b) {
                     if (a.score != b.score) return a.score < b.score;
                     return a.last_word - a.first_word > b.last_word - b.first_word;
                   });
}

std::string apply_smart_dictionary(std::string_view text, const std::vector<MatchEntry>& entries,
                                   SpellChecker& spell) {
  if (entries.empty()) return std::string(text);
  Windows windows(text, find_words(text));
  if (windows.word_count() == 0) return std::string(text);

  std::vector<SmartCandidate> candidates;
  for (const auto& entry : entries) {
    if (entry.keys.empty()) continue;
    EntryScan(windows, entry, spell).add_candidates(candidates);
  }
  if (candidates.empty()) return std::string(text);
  sort_dictionary_candidates(candidates);

  std::vector<bool> used(windows.word_count(), false);
  // Pointers into `candidates`, which must not change from here on.
  std::vector<const SmartCandidate*> chosen;
  for (const auto& c : candidates) {
    bool overlaps = false;
    for (size_t i = c.first_word; i <= c.last_word; ++i) overlaps = overlaps || used[i];
    if (overlaps) continue;
    for (size_t i = c.first_word; i <= c.last_word; ++i) used[i] = true;
    chosen.push_back(&c);
  }
  // Replacing from the last span to the first keeps the byte offsets of the remaining spans valid,
  // even when the canonical form has another length.
  std::sort(chosen.begin(), chosen.end(), [](const SmartCandidate* a, const SmartCandidate* b) {
    return a->first_word > b->first_word;
  });
  std::string out(text);
  for (const SmartCandidate* c : chosen) {
    size_t begin = windows.word(c->first_word).begin;
    out.replace(begin, windows.word(c->last_word).end - begin, c->canonical);
  }
  return out;
}

}  // namespace morvane
