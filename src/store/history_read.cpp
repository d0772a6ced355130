#include "store/history_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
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

// The file read in chunks behind an input iterator, so the parser never sees it whole. A NUL byte
// ends the input (the parser then reports a cut-off text, and the reader names the NUL).
class ChunkedFile {
 public:
  ChunkedFile(int fd, size_t max_bytes) : fd_(fd), max_bytes_(max_bytes) {}

  // True at the end of the input; refills the buffer when it is used up.
  bool at_end() {
    if (pos_ < len_) return false;
    if (stopped_) return true;
    fill();
    return pos_ >= len_;
  }
  char current() const { return buf_[pos_]; }
  void advance() { ++pos_; }

  bool saw_nul() const { return saw_nul_; }
  bool too_long() const { return total_ > max_bytes_; }
  int read_error() const { return read_error_; }

 private:
  void fill() {
    pos_ = len_ = 0;
    ssize_t n;
    do {
      n = ::read(fd_, buf_, sizeof buf_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      if (n < 0) read_error_ = errno;
      stopped_ = true;
      return;
    }
    len_ = static_cast<size_t>(n);
    total_ += len_;
    if (too_long()) {
      len_ = 0;
      stopped_ = true;
      return;
    }
    if (const void* nul = std::memchr(buf_, '\0', len_)) {
      len_ = static_cast<size_t>(static_cast<const char*>(nul) - buf_);
      saw_nul_ = stopped_ = true;
    }
  }

  int fd_;
  size_t max_bytes_;
  char buf_[1 << 16];
  size_t pos_ = 0, len_ = 0, total_ = 0;
  bool stopped_ = false, saw_nul_ = false;
  int read_error_ = 0;
};

// The parser's view of a ChunkedFile; the end iterator has no file.
class ChunkIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  ChunkIterator() = default;
  explicit ChunkIterator(ChunkedFile* file) : file_(file) {}

  char operator*() const { return file_->current(); }
  ChunkIterator& operator++() {
    file_->advance();
    return *this;
  }
  ChunkIterator operator++(int) {
    ChunkIterator before = *this;
    file_->advance();
    return before;
  }
  bool operator==(const ChunkIterator& other) const { return ended() == other.ended(); }

 private:
  bool ended() const { return !file_ || file_->at_end(); }
  ChunkedFile* file_ = nullptr;
};

using Json = nlohmann::ordered_json;

// The events of the top-level array: each element is built as a small value, decoded as an Entry
// and handed on; nothing else of the document is kept. The checks are those of the data files'
// reading: the nesting limit and no key written twice in an object outside another object.
class EntrySax : public nlohmann::json_sax<Json> {
 public:
  EntrySax(HistoryRead& out, size_t keep, int64_t cutoff)
      : out_(out), keep_(keep), cutoff_(cutoff) {}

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
  bool start_array(std::size_t) override {
    if (depth_ == 0) {  // the list itself
      depth_ = 1;
      return true;
    }
    return enter(Json::array());
  }
  bool end_array() override {
    if (depth_ == 1) {
      depth_ = 0;
      return true;
    }
    return leave();
  }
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
    if (depth_ == 0) return fail("invalid type: " + describe(v) + ", expected a sequence");
    slot() = std::move(v);
    return open_.empty() ? finish_element() : true;
  }
  bool enter(Json container) {
    if (depth_ == 0) return fail("invalid type: map, expected a sequence");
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
  static std::string describe(const Json& v) { return v.type_name(); }

  bool finish_element() {
    Result<Entry> entry = decode_entry(element_, KeyOrder::as_written);
    element_ = nullptr;
    if (!entry) return fail(entry.error());
    if (entry->date < cutoff_) {
      out_.pruned = true;
    } else if (out_.kept.size() < keep_) {
      out_.kept.push_back(std::move(entry).value());
    } else {
      out_.past_kept.add(*entry);
    }
    return true;
  }

  HistoryRead& out_;
  size_t keep_;
  int64_t cutoff_;
  int depth_ = 0;  // 1 inside the list
  int objects_ = 0;
  std::vector<std::set<std::string>> keys_;
  std::vector<Json*> open_;
  std::string key_;
  Json element_;
  std::string error_;
};

Result<HistoryRead> read_open_file(int fd, const fs::path& path, size_t keep, int64_t cutoff,
                                   size_t max_bytes) {
  ChunkedFile file(fd, max_bytes);
  if (!file.at_end() && file.current() == '\xEF') {
    // The parser would skip a byte-order mark; the user's files must not have one.
    static constexpr char kMark[] = "\xEF\xBB\xBF";
    ChunkIterator it(&file), end;
    size_t matched = 0;
    while (matched < 3 && it != end && *it == kMark[matched]) ++it, ++matched;
    if (matched == 3) return err("byte-order mark before the JSON value");
    return err("invalid UTF-8 at the start of " + path.string());
  }
  HistoryRead out;
  EntrySax sax(out, keep, cutoff);
  bool parsed = Json::sax_parse(ChunkIterator(&file), ChunkIterator(), &sax,
                                nlohmann::json::input_format_t::json, true, false);
  if (file.read_error() != 0) {
    return err("cannot read " + path.string() + ": " + std::strerror(file.read_error()));
  }
  if (file.too_long()) return err(path.string() + " is longer than the data files may be");
  if (file.saw_nul()) return err("NUL byte in the JSON text");
  if (!parsed) return err(sax.error());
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
