#include "elements/text_template.h"

#include <algorithm>

#include "core/pull.h"

namespace elements {

namespace {

// The work text: bytes, each either an ordinary byte or a set-aside "%%"
// (held as one "%" byte).
struct TemplateWork {
  std::string bytes;
  std::vector<bool> setAside;
};

TemplateWork SetAsidePercentPairs(const std::string& mask) {
  TemplateWork work;
  work.bytes.reserve(mask.size());
  work.setAside.reserve(mask.size());
  for (std::size_t k = 0; k < mask.size(); ++k) {
    bool pair = mask[k] == '%' && k + 1 < mask.size() && mask[k + 1] == '%';
    work.bytes.push_back(mask[k]);
    work.setAside.push_back(pair);
    if (pair) ++k;
  }
  return work;
}

// Replaces every ordinary "%" followed by the ordinary digits of i and by no
// further ordinary digit with text, in one pass; the inserted text is not
// scanned in this pass.
void ReplaceParameter(TemplateWork& work, int i, const std::string& text) {
  const std::string digits = std::to_string(i);
  const std::string& in = work.bytes;
  const std::size_t n = in.size();
  auto ordinary = [&](std::size_t k, char c) { return k < n && !work.setAside[k] && in[k] == c; };
  auto ordinaryDigit = [&](std::size_t k) {
    return k < n && !work.setAside[k] && in[k] >= '0' && in[k] <= '9';
  };

  TemplateWork out;
  out.bytes.reserve(n);
  out.setAside.reserve(n);
  std::size_t k = 0;
  while (k < n) {
    if (ordinary(k, '%')) {
      std::size_t d = 0;
      while (d < digits.size() && ordinary(k + 1 + d, digits[d])) ++d;
      std::size_t end = k + 1 + digits.size();
      if (d == digits.size() && !ordinaryDigit(end)) {
        out.bytes += text;
        out.setAside.insert(out.setAside.end(), text.size(), false);
        k = end;
        continue;
      }
    }
    out.bytes.push_back(in[k]);
    out.setAside.push_back(work.setAside[k]);
    ++k;
  }
  work = std::move(out);
}

}  // namespace

std::string TextTemplate::Fill(const std::string& mask, int paramCount,
                               const std::function<std::string(int)>& param) {
  TemplateWork work = SetAsidePercentPairs(mask);
  for (int i = 1; i <= paramCount; ++i) ReplaceParameter(work, i, param(i));
  return std::move(work.bytes);  // each set-aside pair is one "%" already
}

TextTemplate::TextTemplate(Settings s) : settings(std::move(s)) {
  Params.resize(static_cast<std::size_t>(std::max(settings.ParamCount, 0)));
}

void TextTemplate::Format(core::Value& value, std::uint16_t) {
  int count = std::min(settings.ParamCount, static_cast<int>(Params.size()));
  std::string result =
      Fill(settings.Mask, count, [&](int i) { return core::PullString(value, Params[static_cast<std::size_t>(i - 1)], ""); });
  value = core::Value::String(std::move(result));
  core::HandOver(value, OnFormatted);
}

}  // namespace elements
