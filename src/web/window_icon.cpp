#include "web/window_icon.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace morvane {

namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";

uint32_t be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

Result<std::string> inflate_all(const std::string& data, size_t expected) {
  std::string out(expected, '\0');
  uLongf size = static_cast<uLongf>(expected);
  int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  if (rc != Z_OK || size != expected) return err("png: broken image data");
  return out;
}

uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the per-row filters in place; `raw` holds each row's filter byte and its bytes.
Status unfilter(std::string& raw, size_t rows, size_t stride, size_t bpp) {
  std::vector<uint8_t> prior(stride, 0);
  for (size_t y = 0; y < rows; ++y) {
    auto* row = reinterpret_cast<uint8_t*>(raw.data()) + y * (stride + 1);
    uint8_t filter = row[0];
    uint8_t* px = row + 1;
    for (size_t i = 0; i < stride; ++i) {
      int a = i >= bpp ? px[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          px[i] = static_cast<uint8_t>(px[i] + a);
          break;
        case 2:
          px[i] = static_cast<uint8_t>(px[i] + b);
          break;
        case 3:
          px[i] = static_cast<uint8_t>(px[i] + (a + b) / 2);
          break;
        case 4:
          px[i] = static_cast<uint8_t>(px[i] + paeth(a, b, c));
          break;
        default:
          return err("png: unknown row filter");
      }
    }
    std::memcpy(prior.data(), px, stride);
  }
  return {};
}

}  // namespace

Result<RgbaImage> decode_png(std::string_view bytes) {
  if (bytes.substr(0, kSignature.size()) != kSignature) return err("png: not a PNG image");
  size_t pos = kSignature.size();
  uint32_t width = 0, height = 0;
  size_t channels = 0;
  std::string idat;
  bool ended = false;
  while (!ended) {
    if (bytes.size() - pos < 12) return err("png: truncated");
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
    uint32_t length = be32(p);
    if (length > bytes.size() - pos - 12) return err("png: truncated");
    std::string_view type(bytes.data() + pos + 4, 4);
    const unsigned char* data = p + 8;
    if (type == "IHDR") {
      if (length != 13) return err("png: bad header");
      width = be32(data);
      height = be32(data + 4);
      uint8_t depth = data[8], colour = data[9], interlace = data[12];
      channels = colour == 6 ? 4 : colour == 2 ? 3 : 0;
      if (depth != 8 || channels == 0 || interlace != 0) {
        return err("png: only 8-bit RGB or RGBA images without interlacing are read");
      }
      if (width == 0 || height == 0 || width > 4096 || height > 4096) {
        return err("png: unsupported size");
      }
    } else if (type == "IDAT") {
      idat.append(reinterpret_cast<const char*>(data), length);
    } else if (type == "IEND") {
      ended = true;
    }
    pos += 12 + size_t{length};
  }
  if (channels == 0) return err("png: no header");
  size_t stride = width * channels;
  auto raw = inflate_all(idat, height * (stride + 1));
  if (!raw) return err(raw.error());
  if (auto done = unfilter(*raw, height, stride, channels); !done) return err(done.error());

  RgbaImage image{static_cast<int>(width), static_cast<int>(height), {}};
  image.rgba.reserve(size_t{width} * height * 4);
  for (size_t y = 0; y < height; ++y) {
    const char* row = raw->data() + y * (stride + 1) + 1;
    for (size_t x = 0; x < width; ++x) {
      for (size_t ch = 0; ch < 4; ++ch) {
        image.rgba.push_back(ch < channels ? static_cast<uint8_t>(row[x * channels + ch]) : 255);
      }
    }
  }
  return image;
}

RgbaImage scale_image(const RgbaImage& image, int size) {
  RgbaImage out{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
  for (int ty = 0; ty < size; ++ty) {
    int y0 = ty * image.height / size, y1 = std::max(y0 + 1, (ty + 1) * image.height / size);
    for (int tx = 0; tx < size; ++tx) {
      int x0 = tx * image.width / size, x1 = std::max(x0 + 1, (tx + 1) * image.width / size);
      std::array<uint64_t, 4> sum{};
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const uint8_t* px = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
          for (int ch = 0; ch < 4; ++ch) sum[ch] += px[ch];
        }
      }
      uint64_t count = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
      uint8_t* target = &out.rgba[(static_cast<size_t>(ty) * size + tx) * 4];
      for (int ch = 0; ch < 4; ++ch)
        target[ch] = static_cast<uint8_t>((sum[ch] + count / 2) / count);
    }
  }
  return out;
}

Result<RgbaImage> load_window_icon(const AssetTable& assets, int size) {
  if (size < 1) size = kDefaultIconSize;
  auto bytes = assets.lookup("/icon.png");
  if (!bytes) return err(bytes.error());
  auto image = decode_png(*bytes);
  if (!image) return err(image.error());
  return scale_image(*image, size);
}

}  // namespace morvane
