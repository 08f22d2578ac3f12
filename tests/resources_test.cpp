// The committed resource files: the bitmap "BITMAP0" and the icon "ICON0" as
// Windows and the Linux backend read them. The files are found next to this
// source, in ../resources.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path ResourceDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "resources";
}

Bytes ReadResource(const char* name) {
  std::ifstream in(ResourceDir() / name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian fields; reading past the end gives 0 (the size checks fail
// first and say why).
std::uint32_t U16(const Bytes& b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return b[at] | b[at + 1] << 8;
}
std::uint32_t U32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::int32_t I32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

std::size_t RowBytes(std::size_t width, std::size_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace

TEST(ResourcesTest, BitmapIsA663By412TwentyFourBitBottomUpDib) {
  const Bytes bmp = ReadResource("BITMAP0.bmp");
  ASSERT_FALSE(bmp.empty()) << "cannot read " << (ResourceDir() / "BITMAP0.bmp");
  const std::size_t pixelBytes = 412 * RowBytes(663, 24);  // 1992 bytes a row
  ASSERT_EQ(pixelBytes, 820'704u);
  ASSERT_EQ(bmp.size(), 14 + 40 + pixelBytes);

  // File header.
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 10), 54u) << "pixels right after the info header: no colour table";

  // BITMAPINFOHEADER: the resource is these 40 bytes and the pixels.
  const std::size_t h = 14;
  EXPECT_EQ(U32(bmp, h + 0), 40u);
  EXPECT_EQ(I32(bmp, h + 4), 663);
  EXPECT_EQ(I32(bmp, h + 8), 412) << "positive height: bottom-up";
  EXPECT_EQ(U16(bmp, h + 12), 1u);
  EXPECT_EQ(U16(bmp, h + 14), 24u);
  EXPECT_EQ(U32(bmp, h + 16), 0u) << "BI_RGB";
  EXPECT_EQ(U32(bmp, h + 20), pixelBytes);
  EXPECT_EQ(I32(bmp, h + 24), 3780);
  EXPECT_EQ(I32(bmp, h + 28), 3780);
  EXPECT_EQ(U32(bmp, h + 32), 0u);
  EXPECT_EQ(U32(bmp, h + 36), 0u);
  EXPECT_EQ(40 + pixelBytes, 820'744u);

  // A dark drawing on white: white corners and border rows, mostly white
  // paper, enough dark pixels for the lines, zero row padding.
  std::size_t white = 0, dark = 0, badPadding = 0;
  for (std::size_t row = 0; row < 412; ++row) {
    const std::size_t start = 54 + row * 1992;
    for (std::size_t x = 0; x < 663; ++x) {
      const std::uint8_t* p = &bmp[start + x * 3];
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
      if (p[0] < 96 && p[1] < 96 && p[2] < 96) ++dark;
    }
    for (std::size_t pad = 663 * 3; pad < 1992; ++pad) badPadding += bmp[start + pad] != 0;
  }
  EXPECT_GT(white, 663u * 412u * 8 / 10);
  EXPECT_GT(dark, 4000u);
  EXPECT_EQ(badPadding, 0u);
  for (std::size_t row : {std::size_t{0}, std::size_t{411}})
    for (std::size_t x = 0; x < 663; ++x)
      ASSERT_EQ(U32(bmp, 54 + row * 1992 + x * 3) & 0xFFFFFF, 0xFFFFFFu) << "row " << row << " x " << x;
}

namespace {

struct IconImage {
  std::uint32_t size = 0;  // width = height
  std::uint32_t bits = 0;
  std::size_t offset = 0;
  std::size_t bytes = 0;
};

// Whether the pixel (x, y), y counted from the top, is see-through: alpha
// below one half for 32 bits, the AND mask bit for 8 bits.
bool Transparent(const Bytes& ico, const IconImage& image, std::size_t x, std::size_t y) {
  const std::size_t n = image.size;
  const std::size_t row = n - 1 - y;  // stored bottom-up
  const std::size_t colours = image.bits == 8 ? 256 * 4 : 0;
  const std::size_t xorBytes = n * RowBytes(n, image.bits);
  if (image.bits == 32) return ico[image.offset + 40 + row * n * 4 + x * 4 + 3] < 128;
  const std::size_t mask = image.offset + 40 + colours + xorBytes + row * RowBytes(n, 1);
  return (ico[mask + x / 8] & (0x80 >> (x % 8))) != 0;
}

}  // namespace

TEST(ResourcesTest, IconHoldsEachSizeInThirtyTwoAndEightBits) {
  const Bytes ico = ReadResource("ICON0.ico");
  ASSERT_GE(ico.size(), 6u) << "cannot read " << (ResourceDir() / "ICON0.ico");
  EXPECT_EQ(U16(ico, 0), 0u);
  EXPECT_EQ(U16(ico, 2), 1u) << "type 1: icon";
  const std::size_t count = U16(ico, 4);
  ASSERT_EQ(count, 6u);
  ASSERT_GE(ico.size(), 6 + 16 * count);

  std::vector<IconImage> images;
  std::size_t end = 6 + 16 * count;  // images follow the directory, in its order, without overlap
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + 16 * i;
    IconImage image{ico[e], U16(ico, e + 6), U32(ico, e + 12), U32(ico, e + 8)};
    SCOPED_TRACE(testing::Message() << "entry " << i << ": " << image.size << " px, " << image.bits << " bits");
    EXPECT_EQ(ico[e + 1], image.size) << "square";
    EXPECT_EQ(ico[e + 2], 0u) << "colour count 0 for 8 bits and more";
    EXPECT_EQ(U16(ico, e + 4), 1u) << "planes";
    ASSERT_GE(image.offset, end);
    ASSERT_LE(image.offset + image.bytes, ico.size());
    end = image.offset + image.bytes;

    const std::size_t n = image.size;
    const std::size_t colours = image.bits == 8 ? 256 * 4 : 0;
    const std::size_t xorBytes = n * RowBytes(n, image.bits);
    const std::size_t andBytes = n * RowBytes(n, 1);
    EXPECT_EQ(image.bytes, 40 + colours + xorBytes + andBytes);
    const std::size_t h = image.offset;
    EXPECT_EQ(U32(ico, h), 40u);
    EXPECT_EQ(I32(ico, h + 4), static_cast<std::int32_t>(n));
    EXPECT_EQ(I32(ico, h + 8), static_cast<std::int32_t>(2 * n)) << "image and mask";
    EXPECT_EQ(U16(ico, h + 12), 1u);
    EXPECT_EQ(U16(ico, h + 14), image.bits);
    EXPECT_EQ(U32(ico, h + 16), 0u) << "BI_RGB";
    if (image.bits == 8) {
      EXPECT_EQ(U32(ico, h + 40), 0u) << "colour 0, under the mask, is black";
    }
    images.push_back(image);
  }
  EXPECT_EQ(end, ico.size());

  std::vector<std::pair<std::uint32_t, std::uint32_t>> kinds;
  for (const IconImage& image : images) kinds.emplace_back(image.size, image.bits);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {150, 32}, {150, 8}, {32, 32}, {32, 8}, {16, 32}, {16, 8}};
  ASSERT_EQ(kinds, expected);

  // The two images of a size have the same outline, row for row and bit for
  // bit, with see-through corners and a solid middle.
  for (std::size_t i = 0; i < images.size(); i += 2) {
    const IconImage& full = images[i];
    const IconImage& palette = images[i + 1];
    const std::size_t n = full.size;
    SCOPED_TRACE(testing::Message() << n << " px");
    std::size_t differ = 0;
    for (std::size_t y = 0; y < n; ++y)
      for (std::size_t x = 0; x < n; ++x)
        differ += Transparent(ico, full, x, y) != Transparent(ico, palette, x, y);
    EXPECT_EQ(differ, 0u);
    for (const IconImage* image : {&full, &palette}) {
      EXPECT_TRUE(Transparent(ico, *image, 0, 0));
      EXPECT_TRUE(Transparent(ico, *image, n - 1, 0));
      EXPECT_TRUE(Transparent(ico, *image, 0, n - 1));
      EXPECT_TRUE(Transparent(ico, *image, n - 1, n - 1));
      EXPECT_FALSE(Transparent(ico, *image, n / 2, n / 2));
    }
  }
}
