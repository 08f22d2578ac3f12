// The toolkit-free part of the FLTK backend: resource decoders, the smooth
// stretch, the GDI arc rule, bevel colours, caret keeping and label texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/fltk/drawing_math.h"
#include "platform/fltk/image_decode.h"

namespace platform::fltk {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& v, unsigned x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
void Put32(Bytes& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
Bytes InfoHeader(int w, int h, int bits, std::uint32_t compression = 0, std::uint32_t colors = 0) {
  Bytes v;
  Put32(v, 40);
  Put32(v, static_cast<std::uint32_t>(w));
  Put32(v, static_cast<std::uint32_t>(h));
  Put16(v, 1);
  Put16(v, static_cast<unsigned>(bits));
  Put32(v, compression);
  Put32(v, 0);
  Put32(v, 3780);
  Put32(v, 3780);
  Put32(v, colors);
  Put32(v, 0);
  return v;
}
void Append(Bytes& v, const Bytes& more) { v.insert(v.end(), more.begin(), more.end()); }

// A 3 x 2 picture, 24 bits: rows of 9 bytes padded to 12.
// Top row red, green, blue; bottom row white, black, grey.
Bytes Pixels3x2(bool bottomUp) {
  const Bytes top = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0xAA, 0xAA, 0xAA};
  const Bytes bottom = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0xAA, 0xAA, 0xAA};
  Bytes v;
  Append(v, bottomUp ? bottom : top);
  Append(v, bottomUp ? top : bottom);
  return v;
}

std::vector<int> Rgb(const RgbaImage& img, int x, int y) {
  const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(DecodeBmp, ReadsUncompressedBitmapsInEveryLayout) {
  Bytes dib = InfoHeader(3, 2, 24);
  Append(dib, Pixels3x2(true));
  Bytes file = {'B', 'M'};
  Put32(file, static_cast<std::uint32_t>(14 + dib.size()));
  Put32(file, 0);
  Put32(file, 14 + 40);
  Append(file, dib);
  Bytes topDown = InfoHeader(3, -2, 24);
  Append(topDown, Pixels3x2(false));

  for (const Bytes* data : {&dib, &file, &topDown}) {
    auto img = DecodeBmp(data->data(), data->size());
    ASSERT_TRUE(img) << "layout " << (data == &dib ? "bare DIB" : data == &file ? "file" : "top-down");
    EXPECT_EQ(img->width, 3);
    EXPECT_EQ(img->height, 2);
    EXPECT_EQ(Rgb(*img, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Rgb(*img, 1, 0), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Rgb(*img, 2, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(Rgb(*img, 0, 1), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(Rgb(*img, 2, 1), (std::vector<int>{128, 128, 128, 255}));
  }
}

TEST(DecodeBmp, ReadsPalettedPixels) {
  Bytes v = InfoHeader(2, 1, 8, 0, 2);
  Append(v, {10, 20, 30, 0, 40, 50, 60, 0});  // palette: BGRX
  Append(v, {1, 0, 0, 0});
  auto img = DecodeBmp(v.data(), v.size());
  ASSERT_TRUE(img);
  EXPECT_EQ(Rgb(*img, 0, 0), (std::vector<int>{60, 50, 40, 255}));
  EXPECT_EQ(Rgb(*img, 1, 0), (std::vector<int>{30, 20, 10, 255}));
}

TEST(DecodeBmp, RefusesWhatItCannotReadWithoutReadingPastTheEnd) {
  Bytes good = InfoHeader(3, 2, 24);
  Append(good, Pixels3x2(true));
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes rle = InfoHeader(3, 2, 8, 1);
  Append(rle, Bytes(1024 + 8, 0));
  Bytes sixteen = InfoHeader(3, 2, 16);
  Append(sixteen, Bytes(16, 0));
  Bytes huge = InfoHeader(1 << 20, 1 << 20, 24);
  Bytes badFileOffset = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  Append(badFileOffset, good);
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {{"empty", {}},         {"header only", Bytes(good.begin(), good.begin() + 40)},
               {"truncated", truncated}, {"RLE", rle},
               {"16 bits", sixteen},  {"huge", huge},
               {"offset past the end", badFileOffset}};
  for (const Case& c : cases) EXPECT_FALSE(DecodeBmp(c.data.data(), c.data.size())) << c.name;
  EXPECT_FALSE(DecodeBmp(nullptr, 100));
}

// An icon file from entries of (side, bits, image bytes).
struct Entry {
  int side;
  int bits;
  Bytes data;
};
Bytes Ico(const std::vector<Entry>& entries) {
  Bytes v;
  Put16(v, 0);
  Put16(v, 1);
  Put16(v, static_cast<unsigned>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    v.push_back(static_cast<std::uint8_t>(e.side)), v.push_back(static_cast<std::uint8_t>(e.side));
    v.push_back(0), v.push_back(0);
    Put16(v, 1);
    Put16(v, static_cast<unsigned>(e.bits));
    Put32(v, static_cast<std::uint32_t>(e.data.size()));
    Put32(v, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) Append(v, e.data);
  return v;
}
// A 2 x 2 icon image, 32 bits with alpha: every pixel (b, g, r, a).
Bytes Icon32(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  Bytes v = InfoHeader(2, 4, 32);
  for (int i = 0; i < 4; ++i) Append(v, {b, g, r, a});
  Append(v, Bytes(8, 0));  // AND mask: 2 rows of 4 bytes
  return v;
}
// A 2 x 2 icon image, 8 bits, palette entry 0 blue; the AND mask makes the
// top-left pixel transparent.
Bytes Icon8() {
  Bytes v = InfoHeader(2, 4, 8, 0, 1);
  Append(v, {255, 0, 0, 0});
  Append(v, Bytes(8, 0));                      // two rows of indexes, padded
  Append(v, {0x00, 0, 0, 0, 0x80, 0, 0, 0});  // mask bottom-up: top row's first pixel set
  return v;
}

TEST(DecodeIco, KeepsTheDeepestImageOfEachSizeLargestFirst) {
  Bytes small = InfoHeader(1, 2, 32);
  Append(small, {1, 2, 3, 200});
  Append(small, Bytes(4, 0));
  const Bytes file = Ico({{2, 8, Icon8()}, {1, 32, small}, {2, 32, Icon32(10, 20, 30, 128)}});
  auto images = DecodeIco(file.data(), file.size());
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].image.width, 2);
  EXPECT_EQ(images[0].bitCount, 32);
  EXPECT_EQ(Rgb(images[0].image, 1, 1), (std::vector<int>{30, 20, 10, 128}));
  EXPECT_EQ(images[1].image.width, 1);
  EXPECT_EQ(Rgb(images[1].image, 0, 0), (std::vector<int>{3, 2, 1, 200}));
}

TEST(DecodeIco, UsesTheAndMaskWithoutAlpha) {
  const Bytes onlyEight = Ico({{2, 8, Icon8()}});
  const Bytes zeroAlpha = Ico({{2, 32, Icon32(0, 0, 255, 0)}});
  auto eight = DecodeIco(onlyEight.data(), onlyEight.size());
  ASSERT_EQ(eight.size(), 1u);
  EXPECT_EQ(Rgb(eight[0].image, 0, 0), (std::vector<int>{0, 0, 255, 0}));  // masked
  EXPECT_EQ(Rgb(eight[0].image, 1, 0), (std::vector<int>{0, 0, 255, 255}));
  auto opaque = DecodeIco(zeroAlpha.data(), zeroAlpha.size());
  ASSERT_EQ(opaque.size(), 1u);
  EXPECT_EQ(Rgb(opaque[0].image, 0, 0), (std::vector<int>{255, 0, 0, 255}));
}

TEST(DecodeIco, SkipsBrokenEntriesAndRefusesOtherFiles) {
  Bytes pointsOutside = Ico({{2, 32, Icon32(1, 2, 3, 255)}});
  pointsOutside[6 + 12] = 0xF0;  // image offset far past the end
  const Bytes png = Ico({{0, 32, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3}}});
  auto none = DecodeIco(pointsOutside.data(), pointsOutside.size());
  EXPECT_TRUE(none.empty());
  auto pngs = DecodeIco(png.data(), png.size());
  ASSERT_EQ(pngs.size(), 1u);  // handed on as PNG bytes
  EXPECT_TRUE(pngs[0].image.Empty());
  EXPECT_EQ(pngs[0].png.size(), 11u);
  Bytes cursor = Ico({{2, 32, Icon32(1, 2, 3, 255)}});
  cursor[2] = 2;  // a cursor file
  EXPECT_TRUE(DecodeIco(cursor.data(), cursor.size()).empty());
  Bytes shortDirectory = {0, 0, 1, 0, 5, 0};
  EXPECT_TRUE(DecodeIco(shortDirectory.data(), shortDirectory.size()).empty());
}

TEST(DecodeIco, FallsBackToTheNextDepthWhenTheDeepestImageOfASizeIsBroken) {
  Bytes truncated = InfoHeader(2, 4, 32);
  Append(truncated, Bytes(6, 0));  // far fewer pixels than the header promises
  const Bytes file = Ico({{2, 32, truncated}, {2, 8, Icon8()}, {2, 32, truncated}});
  auto images = DecodeIco(file.data(), file.size());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].bitCount, 8);
  EXPECT_EQ(Rgb(images[0].image, 1, 0), (std::vector<int>{0, 0, 255, 255}));
}

TEST(DecodePng, ReadsRgbaAndRefusesBrokenStreams) {
  // 2 x 1, 8 bits RGBA: opaque red, half-transparent blue.
  const Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                     0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                     0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00, 0x0E, 0x49, 0x44, 0x41, 0x54, 0x78,
                     0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x42, 0x0D, 0x00, 0x0F, 0x7A, 0x03, 0x7E, 0x77,
                     0xE9, 0x7F, 0x97, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  auto image = DecodePng(png.data(), png.size());
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 2);
  ASSERT_EQ(image->height, 1);
  EXPECT_EQ(Rgb(*image, 0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(Rgb(*image, 1, 0), (std::vector<int>{0, 0, 255, 128}));
  Bytes cut(png.begin(), png.begin() + 50);  // the pixel data cut short
  EXPECT_FALSE(DecodePng(cut.data(), cut.size()));
  Bytes badCrc = png;
  badCrc[30] ^= 0xFF;  // the header's checksum
  EXPECT_FALSE(DecodePng(badCrc.data(), badCrc.size()));
  EXPECT_FALSE(DecodePng(png.data(), 8));
  EXPECT_FALSE(DecodePng(nullptr, 0));
}

RgbaImage Solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), {r, g, b, 255});
  return img;
}

TEST(Resample, AveragesTheCoveredAreaBothWays) {
  // The About window's picture: 663 x 412 stretched to 710 x 410 stays uniform.
  RgbaImage uniform = Resample(Solid(663, 412, 12, 200, 99), 710, 410);
  ASSERT_EQ(uniform.width, 710);
  ASSERT_EQ(uniform.height, 410);
  for (int y : {0, 205, 409})
    for (int x : {0, 355, 709}) EXPECT_EQ(Rgb(uniform, x, y), (std::vector<int>{12, 200, 99, 255}));

  RgbaImage stripes{2, 1, {0, 0, 0, 255, 255, 255, 255, 255}};
  EXPECT_EQ(Rgb(Resample(stripes, 1, 1), 0, 0), (std::vector<int>{128, 128, 128, 255}));
  // Enlarging by 3/2: the middle target pixel straddles both sources equally.
  RgbaImage wide = Resample(stripes, 3, 1);
  EXPECT_EQ(Rgb(wide, 0, 0)[0], 0);
  EXPECT_NEAR(Rgb(wide, 1, 0)[0], 127.5, 1);  // half and half
  EXPECT_EQ(Rgb(wide, 2, 0)[0], 255);
  // A transparent neighbour does not darken an opaque pixel's colour.
  RgbaImage half{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}};
  EXPECT_EQ(Rgb(Resample(half, 1, 1), 0, 0), (std::vector<int>{255, 0, 0, 128}));

  EXPECT_TRUE(Resample(RgbaImage{}, 10, 10).Empty());
  EXPECT_TRUE(Resample(stripes, 0, 5).Empty());
}

TEST(GdiArcAngles, FollowsTheRaysCounterClockwise) {
  struct Case {
    Rect r;
    int x1, y1, x2, y2;
    double start, end;
  } cases[] = {
      {{0, 0, 100, 100}, 100, 50, 50, 0, 0, 90},     // east to north: the upper right quarter
      {{0, 0, 100, 100}, 50, 0, 100, 50, 90, 360},   // north round to east: three quarters
      {{0, 0, 100, 100}, 100, 0, 0, 100, 45, 225},   // the upper left half (a lamp's shadow)
      {{0, 0, 100, 100}, 0, 100, 100, 0, 225, 405},  // and the lower right half
      {{0, 0, 100, 100}, 90, 50, 70, 50, 0, 360},    // the same ray: the whole ellipse
      {{0, 0, 100, 100}, 50, 50, 50, 0, 0, 90},      // a ray from the centre counts as east
      {{0, 0, 200, 100}, 200, 0, 0, 0, 45, 135},     // rays to the corners of a wide ellipse
      {{10, 20, 30, 30}, 40, 35, 25, 50, 0, 270},    // an offset rectangle: east to south
  };
  for (const Case& c : cases) {
    const ArcAngles a = GdiArcAngles(c.r, c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(a.start, c.start, 1e-9) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    EXPECT_NEAR(a.end, c.end, 1e-9) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

TEST(PanelColours, AverageTheEvenBitsWithWhiteAndBlack) {
  const Rgb8 face = ResolveColor(kButtonFace);
  EXPECT_EQ(face, (Rgb8{240, 240, 240}));
  EXPECT_EQ(BevelLight(face), (Rgb8{247, 247, 247}));
  EXPECT_EQ(BevelDark(face), (Rgb8{120, 120, 120}));
  EXPECT_EQ(BevelLight(Rgb8{255, 1, 0}), (Rgb8{254, 127, 127}));
  EXPECT_EQ(BevelDark(Rgb8{255, 1, 0}), (Rgb8{127, 0, 0}));
  EXPECT_EQ(ResolveColor(kWindowBackground), (Rgb8{255, 255, 255}));
  EXPECT_EQ(ResolveColor(platform::Rgb(1, 2, 3)), (Rgb8{1, 2, 3}));
  EXPECT_EQ(ResolveColor(SystemColor(999)), face);
}

TEST(KeepCaret, KeepsTheCharacterIndexInUtf8) {
  struct Case {
    const char* before;
    std::size_t position;
    const char* after;
    std::size_t expected;
  } cases[] = {
      {"abc", 2, "abcd", 2},
      {"\xD1\x8F\xD1\x8F", 2, "\xD1\x8F\xD1\x8F\xD1\x8F", 2},  // after the first "я"
      {"\xD1\x8F\xD1\x8F", 4, "ab", 2},                          // clamped to the end
      {"abcdef", 6, "\xD1\x8F", 2},
      {"abc", 99, "abcdef", 3},
      {"", 0, "xyz", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepCaret(c.before, c.position, c.after), c.expected) << c.before;
}

TEST(DisplayText, BreaksLinesAndKeepsEverythingElse) {
  EXPECT_EQ(DisplayText("a\r\nb\rc\nd\r\n\r\n"), "a\nb\nc\nd\n\n");
  EXPECT_EQ(DisplayText("R&D @ 100%"), "R&D @ 100%");
  EXPECT_EQ(DisplayText("\xD1\xEE"), "\xD0\xA1\xD0\xBE");  // "Со" from code page 1251
  EXPECT_EQ(DisplayText(std::string("ab\0cd", 5)), "ab");
}

TEST(WindowsFrame, LeavesTheClientAreaTheLayoutWasMadeFor) {
  const FrameInsets sizeable = WindowsFrame(BorderStyle::Sizeable);
  EXPECT_EQ(652 - sizeable.left - sizeable.right, 636);
  EXPECT_EQ(317 - sizeable.top - sizeable.bottom, 278);
  EXPECT_EQ(WindowsFrame(BorderStyle::Borderless), (FrameInsets{}));
  EXPECT_EQ(WindowsFrame(BorderStyle{12}), sizeable);  // values above 9 are ignored
  EXPECT_TRUE(IsSizeable(BorderStyle::Sizeable));
  EXPECT_FALSE(IsSizeable(BorderStyle::Fixed));
}

// Only the sunken edge takes room; Edge 1 is no edge on every kind, and the
// default is the sunken edge on an edit box alone.
TEST(EdgeInset, SunkenEdgeOnlyWhereAskedOrTheKindsDefault) {
  struct Case {
    Edge edge;
    ControlKind kind;
    int inset;
    const char* name;
  };
  const Case cases[] = {
      {Edge::Sunken, ControlKind::Edit, 2, "edit, Edge 0"},     {Edge::Flat, ControlKind::Edit, 0, "edit, Edge 1"},
      {Edge::Default, ControlKind::Edit, 2, "edit, Edge 2"},    {Edge::Sunken, ControlKind::Label, 2, "label, Edge 0"},
      {Edge::Flat, ControlKind::Label, 0, "label, Edge 1"},     {Edge::Default, ControlKind::Label, 0, "label, Edge 2"},
      {Edge::Default, ControlKind::Image, 0, "image, Edge 2"},  {Edge::Flat, ControlKind::Lamp, 0, "lamp, Edge 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(EdgeInset(c.edge, c.kind), c.inset) << c.name;
}

}  // namespace
}  // namespace platform::fltk
