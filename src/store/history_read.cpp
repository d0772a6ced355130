#include "store/history_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "util/json_read.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;

void HistoryFigures::add(const Entry& entry) {
  ++entries;
  if (entry.date < oldest_date) oldest_date = entry.date;
  if (entry.source != "dictation" && entry.source != "note") return;
  uint64_t n = count_words(entry.text);
  words += n;
  seconds += entry.seconds;
  if (n == 0) return;
  if (entry.date < day_begin_ || entry.date >= day_end_) {
    day_begin_ = local_day_start(entry.date);
    day_end_ = local_day_start(day_begin_ + 30 * 3600);     // days last 23 to 25 hours
    if (day_end_ <= entry.date) day_end_ = entry.date + 1;  // no usable time zone
  }
  words_by_day[day_begin_] += n;
}

bool HistoryFigures::operator==(const HistoryFigures& other) const {
  return entries == other.entries && words == other.words && seconds == other.seconds &&
         words_by_day == other.words_by_day && oldest_date == other.oldest_date;
}

int64_t local_day_start(int64_t date) {
  std::time_t when = static_cast<std::time_t>(date);
  std::tm local{};
  if (!localtime_r(&when, &local)) return date;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  std::time_t midnight = std::mktime(&local);
  return midnight == static_cast<std::time_t>(-1) ? date : static_cast<int64_t>(midnight);
}

namespace {

using Json = nlohmann::ordered_json;

// The entries the reading hands on: the newest within the cutoff are kept, the rest counted.
struct EntrySink {
  HistoryRead& out;
  size_t keep;
  int64_t cutoff;

  void take(Entry entry) {
    if (entry.date < cutoff) {
      out.pruned = true;
    } else if (out.kept.size() < keep) {
      out.kept.push_back(std::move(entry));
    } else {
      out.past_kept.add(entry);
    }
  }
};

// The SAX events of one list element: it is built as a small value and decoded as an Entry. The
// checks are those of the data files' reading: the nesting limit (the list counts as the first
// level) and no key written twice in an object outside another object.
class EntrySax : public nlohmann::json_sax<Json> {
 public:
  explicit EntrySax(EntrySink& sink) : sink_(sink) {}

  const std::string& error() const { return error_; }

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool b) override { return value(Json(b)); }
  bool number_integer(number_integer_t n) override { return value(Json(n)); }
  bool number_unsigned(number_unsigned_t n) override { return value(Json(n)); }
  bool number_float(number_float_t x, const string_t&) override { return value(Json(x)); }
  bool string(string_t& s) override { return value(Json(std::move(s))); }
  bool binary(binary_t&) override { return fail("binary value in a JSON text"); }

  bool start_object(std::size_t) override {
    if (!enter(Json::object())) return false;
    ++objects_;
    if (tracks_keys()) keys_.emplace_back();
    return true;
  }
  bool end_object() override {
    if (tracks_keys()) keys_.pop_back();
    --objects_;
    return leave();
  }
  bool start_array(std::size_t) override { return enter(Json::array()); }
  bool end_array() override { return leave(); }
  bool key(string_t& name) override {
    if (tracks_keys() && !keys_.back().insert(name).second) {
      return fail("duplicate key `" + name + "`");
    }
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fail(e.what());
  }

 private:
  static constexpr int kMaxDepth = 256;

  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }
  bool tracks_keys() const { return objects_ <= 1; }

  // Where the next value goes: the element itself, or inside the innermost open container.
  Json& slot() {
    if (open_.empty()) return element_;
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(nullptr);
      return parent.back();
    }
    return parent[key_];  // a repeated key deeper in keeps the last value, as the parser does
  }
  bool value(Json v) {
    slot() = std::move(v);
    return open_.empty() ? finish_element() : true;
  }
  bool enter(Json container) {
    if (++depth_ > kMaxDepth) {
      return fail("JSON value nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    Json& placed = slot();
    placed = std::move(container);
    open_.push_back(&placed);
    return true;
  }
  bool leave() {
    --depth_;
    open_.pop_back();
    return open_.empty() ? finish_element() : true;
  }

  bool finish_element() {
    Result<Entry> entry = decode_entry(element_, KeyOrder::as_written);
    element_ = nullptr;
    if (!entry) return fail(entry.error());
    sink_.take(std::move(entry).value());
    return true;
  }

  EntrySink& sink_;
  int depth_ = 1;  // inside the list
  int objects_ = 0;
  std::vector<std::set<std::string>> keys_;
  std::vector<Json*> open_;
  std::string key_;
  Json element_;
  std::string error_;
};

// A reader of the entry form the program itself writes, in either layout:
// {"date":<integer>,"text":"…","seconds":<number>,"source":"…"[,"title":"…"|null]}, strings
// without escapes, numbers without exponents. It reads the entry exactly as the JSON reader and
// decode_entry would; anything else is left to them (false), including every malformed text.
class CanonicalEntry {
 public:
  explicit CanonicalEntry(std::string_view text) : p_(text.data()), end_(p_ + text.size()) {}

  bool read(Entry& e) {
    std::optional<std::string> title;
    if (!(mark('{') && field("date") && integer(e.date) && mark(',') && field("text") &&
          string(e.text) && mark(',') && field("seconds") && number(e.seconds) && mark(',') &&
          field("source") && string(e.source))) {
      return false;
    }
    if (mark(',')) {
      if (!field("title")) return false;
      if (word("null")) {
        title.reset();
      } else if (std::string t; string(t)) {
        title = std::move(t);
      } else {
        return false;
      }
    }
    if (!mark('}')) return false;
    space();
    e.title = std::move(title);
    return p_ == end_;
  }

 private:
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool mark(char c) {
    space();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool word(std::string_view w) {
    space();
    if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) {
      return false;
    }
    p_ += w.size();
    return true;
  }
  bool field(std::string_view name) {
    space();
    if (end_ - p_ < static_cast<std::ptrdiff_t>(name.size() + 2) || *p_ != '"' ||
        std::string_view(p_ + 1, name.size()) != name || p_[name.size() + 1] != '"') {
      return false;
    }
    p_ += name.size() + 2;
    return mark(':');
  }
  bool string(std::string& out) {
    space();
    if (p_ == end_ || *p_ != '"') return false;
    const char* begin = ++p_;
    bool ascii = true;
    for (; p_ < end_ && *p_ != '"'; ++p_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '\\' || c < 0x20) return false;
      ascii = ascii && c < 0x80;
    }
    if (p_ == end_) return false;
    std::string_view text(begin, static_cast<size_t>(p_ - begin));
    ++p_;
    if (!ascii && !is_valid_utf8(text)) return false;
    out.assign(text);
    return true;
  }
  // The digits of a number token: "-"? ("0" | [1-9][0-9]*), at most 18 of them.
  bool digits(bool& negative, std::string_view& token) {
    space();
    const char* begin = p_;
    negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    const char* first = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    size_t n = static_cast<size_t>(p_ - first);
    if (n == 0 || n > 18 || (*first == '0' && n > 1)) return false;
    token = std::string_view(begin, static_cast<size_t>(p_ - begin));
    return true;
  }
  bool integer(int64_t& out) {
    bool negative = false;
    std::string_view token;
    if (!digits(negative, token) || (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E'))) {
      return false;
    }
    int64_t v = 0;
    for (char c : token.substr(negative ? 1 : 0)) v = v * 10 + (c - '0');
    out = negative ? -v : v;
    return true;
  }
  // An integer becomes a float through its 64-bit value ("-0" is 0); a fraction through the
  // nearest double, as the JSON reader and decode_f32 do.
  bool number(float& out) {
    const char* begin = p_;
    int64_t whole = 0;
    if (integer(whole)) {
      out = static_cast<float>(whole);
      return true;
    }
    p_ = begin;
    bool negative = false;
    std::string_view token;
    if (!digits(negative, token) || p_ == end_ || *p_ != '.') return false;
    const char* fraction = ++p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    if (p_ == fraction || p_ - fraction > 18 || (p_ < end_ && (*p_ == 'e' || *p_ == 'E'))) {
      return false;
    }
    double d = 0;
    const char* from = token.data();
    if (std::from_chars(from, p_, d).ptr != p_) return false;
    out = static_cast<float>(d);
    return true;
  }

  const char* p_;
  const char* end_;
};

// The history file read in chunks and cut into the list's elements at its top-level commas
// (outside strings), each handed on as one piece of text. The list's own marks are checked here;
// each element is read by CanonicalEntry or, failing that, parsed strictly on its own. A file is
// valid JSON exactly when its list marks are and every element is.
class ListReader {
 public:
  ListReader(int fd, size_t max_bytes, EntrySink& sink)
      : fd_(fd), max_bytes_(max_bytes), sink_(sink) {}

  Status read() {
    if (fill(3) && buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      // The parser would skip a byte-order mark; the user's files must not have one.
      return err("byte-order mark before the JSON value");
    }
    if (!skip_space() || buf_[pos_] != '[') return failure("the history is not a JSON list");
    ++pos_;
    if (!skip_space()) return failure("the list is not closed");
    if (buf_[pos_] == ']') {
      ++pos_;
      return end_of_list();
    }
    for (;;) {
      size_t end = 0;
      if (!find_element_end(end)) return failure("the list is not closed");
      if (Status taken = take(std::string_view(buf_).substr(pos_, end - pos_)); !taken) {
        return taken;
      }
      char mark = buf_[end];
      pos_ = end + 1;
      if (mark == ']') return end_of_list();
      if (mark != ',') return err("unexpected `" + std::string(1, mark) + "` in the list");
    }
  }

 private:
  static constexpr size_t kChunk = size_t{1} << 20;

  Err failure(std::string why) {
    if (read_error_ != 0) return err(std::string("cannot read: ") + std::strerror(read_error_));
    if (too_long_) return err("longer than the data files may be");
    if (saw_nul_) return err("NUL byte in the JSON text");
    return err(std::move(why));
  }

  // Makes at least `n` unread bytes available, reading on; false at the end of the input.
  bool fill(size_t n) {
    while (buf_.size() - pos_ < n) {
      if (done_) return false;
      if (pos_ > 0) {
        buf_.erase(0, pos_);
        scan_ -= pos_;
        pos_ = 0;
      }
      size_t old = buf_.size();
      buf_.resize(old + kChunk);
      ssize_t got;
      do {
        got = ::read(fd_, buf_.data() + old, kChunk);
      } while (got < 0 && errno == EINTR);
      if (got < 0) read_error_ = errno;
      size_t added = got > 0 ? static_cast<size_t>(got) : 0;
      buf_.resize(old + added);
      total_ += added;
      done_ = added == 0;
      if (total_ > max_bytes_) too_long_ = done_ = true;
      if (buf_.find('\0', old) != std::string::npos) saw_nul_ = done_ = true;
      if (too_long_ || saw_nul_) buf_.resize(old);
    }
    return true;
  }
  bool skip_space() {
    for (;; ++pos_) {
      if (!fill(1)) return false;
      char c = buf_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return true;
    }
  }
  // The position of the `,` or `]` that ends the element starting at pos_, outside any string
  // and nested value. False when the input ends first.
  bool find_element_end(size_t& end) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (scan_ = pos_;; ++scan_) {
      if (scan_ >= buf_.size() && !fill(scan_ - pos_ + 1)) return false;
      char c = buf_[scan_];
      if (in_string) {
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          in_string = false;
        }
      } else if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    end = scan_;
    return true;
  }
  Status take(std::string_view element) {
    Entry entry;
    if (CanonicalEntry(element).read(entry)) {
      sink_.take(std::move(entry));
      return {};
    }
    EntrySax sax(sink_);
    if (!Json::sax_parse(element.begin(), element.end(), &sax, nlohmann::json::input_format_t::json,
                         true, false)) {
      return err(sax.error().empty() ? "the list element is not JSON" : sax.error());
    }
    return {};
  }
  Status end_of_list() {
    if (skip_space()) return err("unexpected `" + std::string(1, buf_[pos_]) + "` after the list");
    if (read_error_ != 0 || too_long_ || saw_nul_) return failure("");
    return {};
  }

  int fd_;
  size_t max_bytes_;
  EntrySink& sink_;
  std::string buf_;
  size_t pos_ = 0, scan_ = 0, total_ = 0;
  bool done_ = false, too_long_ = false, saw_nul_ = false;
  int read_error_ = 0;
};

Result<HistoryRead> read_open_file(int fd, const fs::path& path, size_t keep, int64_t cutoff,
                                   size_t max_bytes) {
  HistoryRead out;
  EntrySink sink{out, keep, cutoff};
  ListReader reader(fd, max_bytes, sink);
  if (Status read = reader.read(); !read) return err(path.string() + ": " + read.error());
  return out;
}

}  // namespace

Result<HistoryRead> read_history_file(const fs::path& path, size_t keep, int64_t cutoff,
                                      size_t max_bytes) {
  // Non-blocking, so opening a pipe with no writer returns at once; the type is checked next.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return err("cannot open " + path.string() + ": " + std::strerror(errno));
  struct stat st {};
  Result<HistoryRead> read = err(path.string() + " is not a regular file");
  if (::fstat(fd, &st) != 0) {
    read = err("cannot read " + path.string() + ": " + std::strerror(errno));
  } else if (S_ISREG(st.st_mode)) {
    read = read_open_file(fd, path, keep, cutoff, max_bytes);
  }
  ::close(fd);
  return read;
}

}  // namespace morvane
