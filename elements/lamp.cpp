#include "elements/lamp.h"

namespace elements {

namespace {
constexpr platform::Color kGrey = platform::Rgb(128, 128, 128);
}

Lamp::Lamp(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  Create(BaseSpec(platform::ControlKind::Lamp));
  control_->onPaint = [this](platform::Canvas& canvas, const platform::Rect& client) { Draw(canvas, client); };
}

void Lamp::TurnOn(core::Value& value, std::uint16_t) { Switch(value, true); }
void Lamp::TurnOff(core::Value& value, std::uint16_t) { Switch(value, false); }

void Lamp::Switch(core::Value& value, bool lit) {
  if (lit_ == lit) return;
  lit_ = lit;
  control_->Invalidate();
  if (onSwitch) onSwitch(lit);
  value = core::Value::Integer(lit ? 1 : 0);
  core::HandOver(value, OnChange);
}

void Lamp::Draw(platform::Canvas& canvas, const platform::Rect& client) const {
  const platform::Color fill = lit_ ? settings.OnColor : settings.OffColor;
  // The highlight: the rim colour and white while lit, the two lamp colours
  // while unlit (a dim reflection of the lit colour).
  const platform::Color glow = lit_ ? settings.RimColor : settings.OffColor;
  const platform::Color glint = lit_ ? platform::kWhite : settings.OnColor;
  const int w = client.width;
  const int h = client.height;
  if (!settings.Square) {
    canvas.FillEllipse(client, fill);
    if (!settings.Rim3D) return;
    // Rim: grey on the upper left half, white on the lower right half.
    canvas.Arc(client, w, 0, 0, h, kGrey, 1);
    canvas.Arc(client, 0, h, w, 0, platform::kWhite, 1);
    // Highlight: an arc inside the upper left quarter, and a shorter glint.
    const platform::Rect inner{client.left + w / 5, client.top + h / 5, w - 2 * (w / 5), h - 2 * (h / 5)};
    canvas.Arc(inner, inner.left + inner.width / 2, inner.top, inner.left, inner.top + inner.height / 2, glow, 2);
    const platform::Rect spot{client.left + w / 4 + 1, client.top + h / 4 + 1, w / 5, h / 5};
    canvas.Arc(spot, spot.left + spot.width, spot.top, spot.left, spot.top + spot.height, glint, 2);
    return;
  }
  canvas.FillRect(client, fill);
  if (!settings.Rim3D) return;
  const int r = client.left + w - 1;
  const int b = client.top + h - 1;
  canvas.Line(client.left, b, client.left, client.top, kGrey, 1);  // left
  canvas.Line(client.left, client.top, r, client.top, kGrey, 1);   // top
  canvas.Line(r, client.top, r, b, platform::kWhite, 1);           // right
  canvas.Line(r, b, client.left, b, platform::kWhite, 1);          // bottom
  const int il = client.left + w / 5;
  const int it = client.top + h / 5;
  canvas.Line(il, it + h / 3, il, it, glow, 2);
  canvas.Line(il, it, il + w / 3, it, glow, 2);
  canvas.Line(il + 2, it + 2, il + w / 6, it + 2, glint, 2);
}

}  // namespace elements
