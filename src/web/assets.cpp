/*
 * Finds embedded files by path, unpacks them and picks their content type. A request path goes
 * through resolve_asset, which normalizes it and tries a fixed series of names in the table. The
 * entry it returns still holds compressed bytes, which brotli_decompress expands in memory. The
 * table is only read here, and failures come back as error results.
 */
#include "web/assets.h"

#include <array>

#include <brotli/decode.h>

namespace morvane {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // A linear search; if a path occurs twice, the first entry wins.
  for (const auto& entry : entries_) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

Result<std::string> AssetTable::lookup(std::string_view path) const {
  const EmbeddedAsset* entry = find(path);
  if (!entry) return err("asset not found: " + std::string(path));
  return brotli_decompress(entry->content);
}

Result<std::string> brotli_decompress(std::span<const uint8_t> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return err("brotli: out of memory");
  std::string out;
  out.reserve(stream.size());
  std::array<uint8_t, 4096> buffer;
  const uint8_t* next_in = stream.data();
  size_t avail_in = stream.size();
  BrotliDecoderResult result;
  // The whole input is offered at once, and each round empties the 4096-byte buffer into out. A
  // request for more input therefore means a truncated stream: it ends the loop and is reported as
  // broken below.
  do {
    uint8_t* next_out = buffer.data();
    size_t avail_out = buffer.size();
    result =
        BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Bytes left after the end of the stream also count as an error.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) {
    return err("brotli: broken stream");
  }
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a final "%4" is copied as it stands. "%41" gives 4
    // * 16 + 1 = 65, which is "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Decoded output is not scanned again: "%2541" becomes "%41", not "A".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

Result<const EmbeddedAsset*> resolve_asset(const AssetTable& table, std::string_view request_path) {
  // The slash goes before decoding, so an escaped "%2F" at the end is not removed by this step.
  if (std::string_view(request_path).ends_with("/")) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // For "/settings/" the path is now "settings", and the names tried are "/settings",
  // "/settings.html", "/settings/index.html" and "/index.html".
  for (const std::string& candidate :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if (const EmbeddedAsset* entry = table.find(candidate)) return entry;
  }
  return err("asset not found: " + path);
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  };
  for (const auto& kind : kinds) {
    // The comparison is case-sensitive, so ".PNG" falls through to the generic type.
    if (std::string_view(path).ends_with(kind.extension)) return kind.type;
  }
  return "application/octet-stream";
}

}  // namespace morvane
