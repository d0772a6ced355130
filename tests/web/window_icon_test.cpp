/*
 * Tests reading, scaling and loading the window icon. Since decode_png needs real files,
 * encode_png builds them in memory from the bytes of pattern, using put32, chunk and paeth, and
 * the decoded pixels are compared with the originals. The scaling test uses values small enough to
 * average by hand. The last test follows the embedded icon through create_app_context to its final
 * size.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "web/app_context.h"
#include "web/window_icon.h"

namespace morvane {
namespace {

// PNG stores integers with the high byte first, so 7 becomes the bytes 0, 0, 0, 7.
void put32(std::string& out, uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The length counts the data alone, while the checksum covers the type and the data. Mixing these
// up makes the file invalid.
void chunk(std::string& png, std::string_view type, const std::string& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type) + data;
  png += body;
  put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                         static_cast<uInt>(body.size()))));
}

// Picks whichever of left, above and upper left is nearest to a + b - c, with ties going in that
// order. For 10, 20 and 15 the estimate is 15, so c wins. The sum can leave the byte range, hence
// the ints.
uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A PNG of the given pixels (rows of width * channels bytes), row y written with filter y % 5,
// its data split over two IDAT chunks.
std::string encode_png(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                       int depth = 8) {
  size_t stride = static_cast<size_t>(width) * channels;
  std::string raw;
  for (int y = 0; y < height; ++y) {
    int filter = y % 5;
    raw.push_back(static_cast<char>(filter));
    // Indexes into `pixels` itself: stepping back a row from a row pointer with an unsigned
    // offset wraps around, which is undefined behaviour.
    size_t row = y * stride;
    for (size_t i = 0; i < stride; ++i) {
      size_t left = static_cast<size_t>(channels);
      // Neighbours outside the image count as 0, as the format demands for the first pixel and the
      // first row.
      int x = pixels[row + i], a = i >= left ? pixels[row + i - left] : 0;
      int b = y > 0 ? pixels[row - stride + i] : 0;
      int c = y > 0 && i >= left ? pixels[row - stride + i - left] : 0;
      // Indexed by filter number: none, left, above, average, Paeth.
      int predicted[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
      // The difference wraps modulo 256, so 5 - 10 is stored as 251 and the decoder's addition
      // wraps back to 5.
      raw.push_back(static_cast<char>(static_cast<uint8_t>(x - predicted[filter])));
    }
  }
  // compressBound gives the worst case; compress then puts the real length in size, and the resize
  // cuts off the unused tail.
  std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf size = static_cast<uLongf>(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  // Colour type 6 is RGBA and 2 is RGB. The zeros select deflate, the standard filters and no
  // interlacing.
  header += {static_cast<char>(depth), static_cast<char>(channels == 4 ? 6 : 2), 0, 0, 0};
  chunk(png, "IHDR", header);
  // The cut falls anywhere in the compressed stream, so a decoder has to join the chunks before
  // inflating.
  chunk(png, "IDAT", packed.substr(0, packed.size() / 2));
  chunk(png, "IDAT", packed.substr(packed.size() / 2));
  chunk(png, "IEND", "");
  return png;
}

std::vector<uint8_t> pattern(int width, int height, int channels) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height * channels; ++i) {
    // The i / 7 term breaks up the plain steps of 37: index 7 gives 259 + 11 = 270, stored as 14.
    pixels.push_back(static_cast<uint8_t>((i * 37 + i / 7 * 11) & 0xff));
  }
  return pixels;
}

TEST(WindowIcon, DecodesEveryRowFilter) {
  // Ten rows run through the five filters twice; the six rows below cover them once and start
  // again.
  std::vector<uint8_t> rgba = pattern(7, 10, 4);
  auto image = decode_png(encode_png(7, 10, 4, rgba));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 7);
  EXPECT_EQ(image->height, 10);
  EXPECT_EQ(image->rgba, rgba);

  std::vector<uint8_t> rgb = pattern(5, 6, 3);
  auto opaque = decode_png(encode_png(5, 6, 3, rgb));
  ASSERT_TRUE(opaque) << opaque.error();
  // 5 x 6 pixels make 30. Three source bytes become four, with alpha filled in as 255.
  for (size_t px = 0; px < 30; ++px) {
    std::vector<uint8_t> got(opaque->rgba.begin() + px * 4, opaque->rgba.begin() + px * 4 + 4);
    EXPECT_EQ(got, (std::vector<uint8_t>{rgb[px * 3], rgb[px * 3 + 1], rgb[px * 3 + 2], 255}));
  }
}

TEST(WindowIcon, RefusesWhatItCannotRead) {
  std::string good = encode_png(4, 4, 4, pattern(4, 4, 4));
  // A wrong signature, a file cut short, and a header that claims 16 bits per sample. The closing
  // chunk takes 12 bytes, so cutting 20 also removes the last 8 of the second IDAT.
  for (const std::string& bad : {std::string("GIF89a"), good.substr(0, good.size() - 20),
                                 encode_png(4, 4, 4, pattern(4, 4, 8), 16)}) {
    EXPECT_FALSE(decode_png(bad));
  }
}

TEST(WindowIcon, ScalingAveragesTheCoveredPixels) {
  RgbaImage image{4, 2, {}};
  // Red runs from 0 to 30 in the first row and from 40 to 70 in the second.
  for (int i = 0; i < 8; ++i) image.rgba.insert(image.rgba.end(), {uint8_t(i * 10), 0, 0, 255});
  RgbaImage scaled = scale_image(image, 2);
  ASSERT_EQ(scaled.rgba.size(), 16u);
  // Each target pixel covers two source pixels of one row.
  EXPECT_EQ(scaled.rgba[0], 5);   // (0 + 10) / 2
  EXPECT_EQ(scaled.rgba[4], 25);  // (20 + 30) / 2
  EXPECT_EQ(scaled.rgba[8], 45);  // (40 + 50) / 2
  EXPECT_EQ(scaled.rgba[3], 255);
}

TEST(WindowIcon, TheContextCarriesTheProgramIconAtLargeIconSize) {
  AppContext c = create_app_context(embedded_asset_table());
  ASSERT_TRUE(c.default_window_icon);
  EXPECT_EQ(c.default_window_icon->width, 32);
  EXPECT_EQ(c.default_window_icon->height, 32);
  EXPECT_EQ(c.default_window_icon->rgba.size(), 32u * 32 * 4);
  // The embedded picture is 512 wide, so the 32 above comes from scaling and not from the file.
  auto full = decode_png(*embedded_asset_table().lookup("/icon.png"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->width, 512);
  EXPECT_EQ(load_window_icon(embedded_asset_table(), 0)->width, 32);  // no metric: 32

  EXPECT_FALSE(create_app_context(AssetTable()).default_window_icon);  // warning, no icon
}

}  // namespace
}  // namespace morvane
