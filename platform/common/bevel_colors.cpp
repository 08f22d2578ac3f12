#include "platform/common/bevel_colors.h"

namespace platform {

namespace {
int Half(int a, int b) { return (a & 0xFE) / 2 + (b & 0xFE) / 2; }
}  // namespace

Rgb8 BevelLight(Rgb8 p) { return {Half(p.r, 255), Half(p.g, 255), Half(p.b, 255)}; }
Rgb8 BevelDark(Rgb8 p) { return {Half(p.r, 0), Half(p.g, 0), Half(p.b, 0)}; }

}  // namespace platform
