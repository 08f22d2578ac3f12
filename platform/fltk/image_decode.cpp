#include "platform/fltk/image_decode.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace platform::fltk {

namespace {

constexpr int kMaxSide = 1 << 14;

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// The colour part of a DIB whose BITMAPINFOHEADER starts at `header`.
// `pixelOffset` is where the pixels start (0: right after the colour table);
// `rows` overrides the header's height (icons store twice the height).
// On success `end` is the offset just past the pixels.
struct Dib {
  RgbaImage image;
  int bitCount = 0;
  std::size_t end = 0;
  bool topDown = false;
};

std::optional<Dib> DecodeDib(const std::uint8_t* data, std::size_t size, std::size_t header,
                             std::size_t pixelOffset, int rows) {
  if (header > size || size - header < 40) return std::nullopt;
  const std::uint8_t* h = data + header;
  const std::uint32_t headerSize = U32(h);
  const std::int32_t width = I32(h + 4);
  std::int32_t height = I32(h + 8);
  const int bitCount = U16(h + 14);
  const std::uint32_t compression = U32(h + 16);
  std::uint32_t colorsUsed = U32(h + 32);
  if (headerSize < 40 || headerSize > size - header) return std::nullopt;
  if (compression != 0) return std::nullopt;  // BI_RGB only
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return std::nullopt;
  const bool topDown = height < 0;
  if (height == INT32_MIN) return std::nullopt;
  if (topDown) height = -height;
  if (rows > 0) height = rows;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;

  std::size_t paletteAt = header + headerSize;
  std::size_t paletteCount = 0;
  if (bitCount <= 8) {
    const std::uint32_t full = 1u << bitCount;
    paletteCount = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
  }
  if (paletteAt > size || (size - paletteAt) / 4 < paletteCount) return std::nullopt;
  const std::size_t pixelsAt = pixelOffset ? pixelOffset : paletteAt + paletteCount * 4;
  const std::size_t stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
  const std::size_t needed = stride * static_cast<std::size_t>(height);
  if (pixelsAt > size || size - pixelsAt < needed) return std::nullopt;

  Dib dib;
  dib.bitCount = bitCount;
  dib.topDown = topDown;
  dib.end = pixelsAt + needed;
  dib.image.width = width;
  dib.image.height = height;
  dib.image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  const std::uint8_t* palette = data + paletteAt;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data + pixelsAt + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
    std::uint8_t* out = &dib.image.pixels[static_cast<std::size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x, out += 4) {
      std::uint8_t b = 0, g = 0, r = 0, a = 255;
      if (bitCount == 24) {
        b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
      } else if (bitCount == 32) {
        b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2], a = row[x * 4 + 3];
      } else {
        const int perByte = 8 / bitCount;
        const int byte = row[x / perByte];
        const int shift = (perByte - 1 - x % perByte) * bitCount;
        const std::size_t index = (byte >> shift) & ((1 << bitCount) - 1);
        if (index < paletteCount) {
          b = palette[index * 4], g = palette[index * 4 + 1], r = palette[index * 4 + 2];
        }
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  }
  return dib;
}

IconImage DecodeIconEntry(const std::uint8_t* data, std::size_t size, std::size_t offset, std::size_t length) {
  IconImage result;
  if (offset > size || size - offset < length || length < 8) return result;
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(data + offset, kPng, 8) == 0) {
    result.png.assign(data + offset, data + offset + length);
    result.bitCount = 32;
    return result;
  }
  const std::uint8_t* entry = data + offset;
  if (length < 40) return result;
  const std::int32_t doubled = I32(entry + 8);
  const int rows = doubled > 1 ? doubled / 2 : 0;
  if (rows <= 0) return result;
  // Decode within the entry only, so that a lying header cannot reach past it.
  std::optional<Dib> dib = DecodeDib(entry, length, 0, 0, rows);
  if (!dib) return result;
  RgbaImage& image = dib->image;
  bool anyAlpha = false;
  if (dib->bitCount == 32)
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) anyAlpha |= image.pixels[i] != 0;
  if (!anyAlpha) {
    // The AND mask: 1 bit a pixel, rows padded to 32 bits, bottom-up; a set
    // bit is transparent. A missing mask leaves the image opaque.
    const std::size_t maskStride = ((static_cast<std::size_t>(image.width) + 31) / 32) * 4;
    const bool haveMask = length - dib->end >= maskStride * image.height;
    for (int y = 0; y < image.height; ++y) {
      const std::uint8_t* row =
          haveMask ? entry + dib->end + maskStride * static_cast<std::size_t>(image.height - 1 - y) : nullptr;
      for (int x = 0; x < image.width; ++x) {
        const bool transparent = row && ((row[x / 8] >> (7 - x % 8)) & 1);
        image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  result.image = std::move(image);
  result.bitCount = dib->bitCount;
  return result;
}

}  // namespace

std::optional<RgbaImage> DecodeBmp(const std::uint8_t* data, std::size_t size) {
  if (!data) return std::nullopt;
  std::optional<Dib> dib;
  if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
    const std::uint32_t pixelsAt = U32(data + 10);
    dib = DecodeDib(data, size, 14, pixelsAt >= 14 + 40 ? pixelsAt : 0, 0);
  } else {
    dib = DecodeDib(data, size, 0, 0, 0);
  }
  if (!dib) return std::nullopt;
  for (std::size_t i = 3; i < dib->image.pixels.size(); i += 4) dib->image.pixels[i] = 255;
  return std::move(dib->image);
}

std::vector<IconImage> DecodeIco(const std::uint8_t* data, std::size_t size) {
  std::vector<IconImage> out;
  if (!data || size < 6 || U16(data) != 0 || U16(data + 2) != 1) return out;
  const std::size_t count = U16(data + 4);
  if ((size - 6) / 16 < count) return out;
  // The size and depth of each entry come from its own header (the
  // directory's figures are often zero), read without decoding the pixels;
  // then only the deepest entry of each size is decoded, the next deepest
  // when it turns out broken.
  struct Candidate {
    int side;
    int bitCount;
    std::size_t index;
  };
  std::vector<Candidate> candidates;
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data + 6 + i * 16;
    const std::size_t offset = U32(e + 12), length = U32(e + 8);
    if (offset > size || size - offset < length || length < 8) continue;
    const std::uint8_t* entry = data + offset;
    if (std::memcmp(entry, kPng, 8) == 0) {
      candidates.push_back({e[0] == 0 ? 256 : e[0], 32, i});
    } else if (length >= 40) {
      const std::int32_t width = I32(entry + 4);
      if (width > 0 && width <= kMaxSide) candidates.push_back({width, U16(entry + 14), i});
    }
  }
  // Largest first; within a size the deepest first, the earlier of equals first.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.side != b.side ? a.side > b.side : a.bitCount > b.bitCount;
  });
  int done = -1;  // the size last decoded
  for (const Candidate& c : candidates) {
    if (c.side == done) continue;
    const std::uint8_t* e = data + 6 + c.index * 16;
    IconImage image = DecodeIconEntry(data, size, U32(e + 12), U32(e + 8));
    if (image.image.Empty() && image.png.empty()) continue;
    out.push_back(std::move(image));
    done = c.side;
  }
  return out;
}

std::optional<RgbaImage> DecodePng(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return std::nullopt;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return std::nullopt;
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  const bool read = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
  png_image_free(&png);  // finishing frees it already; again is harmless
  if (!read) return std::nullopt;
  return image;
}

RgbaImage Resample(const RgbaImage& source, int width, int height) {
  RgbaImage out;
  if (source.Empty() || width <= 0 || height <= 0 ||
      source.pixels.size() < static_cast<std::size_t>(source.width) * source.height * 4)
    return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);

  // For each target index along one axis, the source pixels it covers and
  // how much of each (weights sum to 1).
  struct Span {
    int first = 0;
    std::vector<double> weights;
  };
  auto spans = [](int from, int to) {
    std::vector<Span> result(to);
    const double scale = static_cast<double>(from) / to;
    for (int d = 0; d < to; ++d) {
      const double lo = d * scale, hi = (d + 1) * scale;
      Span& s = result[d];
      s.first = std::min(static_cast<int>(lo), from - 1);
      for (int i = s.first; i < from && i < hi; ++i) {
        const double overlap = std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i));
        if (overlap > 0) s.weights.push_back(overlap / scale);
        else if (s.weights.empty()) ++s.first;
      }
      if (s.weights.empty()) s.weights.push_back(1.0);
    }
    return result;
  };
  const std::vector<Span> xs = spans(source.width, width);
  const std::vector<Span> ys = spans(source.height, height);

  // Horizontal pass into rows of doubles, then the vertical pass. Colours
  // are weighted by alpha so transparent pixels do not darken edges. The
  // vertical spans move down the source monotonically, so only the rows the
  // current span covers are kept, in a ring as deep as the widest span.
  std::size_t depth = 1;
  for (const Span& s : ys) depth = std::max(depth, s.weights.size());
  const std::size_t rowSize = static_cast<std::size_t>(width) * 4;
  std::vector<double> ring(rowSize * depth);
  auto rowOf = [&](int y) { return &ring[static_cast<std::size_t>(y) % depth * rowSize]; };
  int filled = 0;  // source rows before this one have been through the horizontal pass (or are not needed)
  auto horizontal = [&](int y) {
    const std::uint8_t* in = &source.pixels[static_cast<std::size_t>(y) * source.width * 4];
    double* row = rowOf(y);
    for (int x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      const Span& s = xs[x];
      for (std::size_t k = 0; k < s.weights.size(); ++k) {
        const std::uint8_t* p = in + static_cast<std::size_t>(s.first + k) * 4;
        const double a = p[3] / 255.0 * s.weights[k];
        acc[0] += p[0] * a, acc[1] += p[1] * a, acc[2] += p[2] * a, acc[3] += a;
      }
      std::copy(acc, acc + 4, row + x * 4);
    }
  };
  for (int y = 0; y < height; ++y) {
    const Span& s = ys[y];
    const int last = std::min(s.first + static_cast<int>(s.weights.size()), source.height);
    for (filled = std::max(filled, s.first); filled < last; ++filled) horizontal(filled);
    for (int x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < s.weights.size(); ++k) {
        const double* p = rowOf(s.first + static_cast<int>(k)) + x * 4;
        for (int c = 0; c < 4; ++c) acc[c] += p[c] * s.weights[k];
      }
      std::uint8_t* o = &out.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c)
        o[c] = acc[3] > 0 ? static_cast<std::uint8_t>(std::clamp(acc[c] / acc[3] + 0.5, 0.0, 255.0)) : 0;
      o[3] = static_cast<std::uint8_t>(std::clamp(acc[3] * 255.0 + 0.5, 0.0, 255.0));
    }
  }
  return out;
}

}  // namespace platform::fltk
