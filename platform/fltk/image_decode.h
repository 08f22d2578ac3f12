#pragma once
// Decoders for the two resource formats the programs carry: icon files (.ico,
// their PNG entries through libpng) and device-independent bitmaps (.bmp,
// with or without the file header), and an area-averaging resampler for
// smooth stretching. Plain pixel buffers, no toolkit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::fltk {

// Pixels row by row from the top, 4 bytes each: red, green, blue, alpha.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  bool Empty() const { return width <= 0 || height <= 0; }
};

// A BITMAPINFOHEADER-based bitmap: BI_RGB with 1, 4, 8, 24 or 32 bits per
// pixel, bottom-up or top-down, optionally preceded by the 14-byte "BM" file
// header. Anything else, or a buffer too short for what the headers promise,
// gives nothing. Alpha is 255.
std::optional<RgbaImage> DecodeBmp(const std::uint8_t* data, std::size_t size);

// One image of an icon file.
struct IconImage {
  RgbaImage image;  // empty for a PNG entry
  std::vector<std::uint8_t> png;  // the PNG stream of a PNG entry
  int bitCount = 0;
};

// The images of an icon file, one per size: where a size comes in several
// colour depths the deepest is kept (a PNG entry counts as 32 bits). DIB
// entries use their alpha channel when it has any non-zero value (32 bits),
// else the AND mask. Entries that cannot be decoded are skipped. Sorted by
// size, largest first.
std::vector<IconImage> DecodeIco(const std::uint8_t* data, std::size_t size);

// A PNG stream (as icon files carry for their large sizes), read with
// libpng; nothing when it cannot be read or is larger than 16384 a side.
std::optional<RgbaImage> DecodePng(const std::uint8_t* data, std::size_t size);

// Scales the image to width x height, each target pixel the area-weighted
// mean of the source pixels it covers (smooth both when shrinking and when
// enlarging). An empty source or target size gives an empty image.
RgbaImage Resample(const RgbaImage& source, int width, int height);

}  // namespace platform::fltk
