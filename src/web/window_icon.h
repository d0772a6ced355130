// The default window icon: the program's icon image as RGBA at the system's large-icon size. On
// this system the icon comes from the embedded "/icon.png" (8-bit RGBA or RGB, not interlaced).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "web/assets.h"

namespace morvane {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// Large-icon edge in pixels when the system reports none (or one below 1).
inline constexpr int kDefaultIconSize = 32;

// Decodes a PNG of 8-bit RGBA or RGB colour, not interlaced.
Result<RgbaImage> decode_png(std::string_view bytes);

// The image scaled to size x size by averaging the source pixels each target pixel covers.
RgbaImage scale_image(const RgbaImage& image, int size);

// "/icon.png" of the table at `size` (below 1 counts as kDefaultIconSize).
Result<RgbaImage> load_window_icon(const AssetTable& assets, int size = kDefaultIconSize);

}  // namespace morvane
