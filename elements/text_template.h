#pragma once
// TextTemplate: fills the parameters of a text template.
//
// Format: the work text starts as Mask. Every doubled "%%" is set aside
// first (scanning left to right). Then for i = 1 .. ParamCount in turn the
// parameter point of "%i" is pulled once, PullString(arrived, Param(i), ""),
// whether or not "%i" occurs (so an unlinked parameter takes the arrived
// value, and only the first one does, as the pull consumes it), and every "%"
// followed by the decimal digits of i and by no further digit is replaced by
// that text. The text inserted for i is not searched again for i, but it is
// for the later parameters. Finally each set-aside pair becomes one "%". The
// result is handed over to OnFormatted as a String.
//
// Each parameter costs one pass over the work text.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace elements {

class TextTemplate : public core::Element {
 public:
  struct Settings {
    std::string Mask;
    int ParamCount = 0;  // below 0 counts as 0
  };
  TextTemplate() : TextTemplate(Settings{}) {}
  explicit TextTemplate(Settings s);

  void Format(core::Value& value, std::uint16_t index);

  // The filling on its own: param(i) gives the text for "%i", 1-based; it is
  // called once per parameter, in order.
  static std::string Fill(const std::string& mask, int paramCount,
                          const std::function<std::string(int)>& param);

  // The data point of "%i", 1-based: Param(1) is Params[0]. Throws
  // std::out_of_range for an i outside 1 .. ParamCount.
  core::Link& Param(int i) { return Params.at(static_cast<std::size_t>(i - 1)); }

  Settings settings;
  std::vector<core::Link> Params;  // data points, Params[i - 1] for "%i"
  core::Link OnFormatted;
};

}  // namespace elements
