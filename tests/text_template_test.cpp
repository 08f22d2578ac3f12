#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/link.h"
#include "elements/text_template.h"
#include "platform/sim/sim_platform.h"

using core::To;
using core::Value;
using elements::TextTemplate;

namespace {

// Answers pulls with a fixed value and counts them.
struct Source : core::Element {
  Value answer;
  int pulls = 0;
  void Answer(Value& v, std::uint16_t) {
    ++pulls;
    v = answer;
  }
};

struct Sink : core::Element {
  std::vector<Value> got;
  void Receive(Value& v, std::uint16_t) { got.push_back(v); }
};

class TextTemplateTest : public ::testing::Test {
 protected:
  TextTemplateTest() { core::SetLinksLive(true); }

  // Formats mask with parameter i answered by params[i - 1] (a String), the
  // arrived value given; returns the handed-over text.
  std::string Format(const std::string& mask, const std::vector<std::string>& params, const Value& arrived = {}) {
    TextTemplate element{{.Mask = mask, .ParamCount = static_cast<int>(params.size())}};
    std::vector<Source> sources(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      sources[i].answer = Value::String(params[i]);
      element.Param(static_cast<int>(i + 1)) = To<&Source::Answer>(sources[i]);
    }
    Sink out;
    element.OnFormatted = To<&Sink::Receive>(out);
    core::FireLink(To<&TextTemplate::Format>(element), arrived);
    EXPECT_EQ(out.got.size(), 1u);
    if (out.got.empty()) return "<nothing>";
    EXPECT_EQ(out.got[0].kind, core::ValueKind::String);
    for (const Source& s : sources) EXPECT_EQ(s.pulls, 1);
    return out.got[0].text;
  }

  platform::sim::SimPlatform sim;
};

TEST_F(TextTemplateTest, TableOfMasks) {
  struct Case {
    std::string mask;
    std::vector<std::string> params;
    std::string result;
  };
  const Case cases[] = {
      // No parameters: the mask as it is, any arrived value ignored.
      {"ATH1\r", {}, "ATH1\r"},
      {"ATH\r", {}, "ATH\r"},
      {"", {}, ""},
      // Doubled percent signs are set aside and become one "%" at the end.
      {"100%%", {}, "100%"},
      {"%%1", {"X"}, "%1"},
      {"%%%1", {"X"}, "%X"},
      {"%%%", {}, "%%"},
      {"%1%%2", {"a", "b"}, "a%2"},
      // A further digit makes it another parameter's marker.
      {"%10", {"X"}, "%10"},
      {"%1 %10 %1", {"X"}, "X %10 X"},
      {"%12 %1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "L"}, "L a"},
      // A lone "%" and markers of parameters beyond the count stay.
      {"50% of %2", {"X"}, "50% of %2"},
      {"%", {"X"}, "%"},
      {"%1", {"X"}, "X"},
      {"<%1%1>", {"ab"}, "<abab>"},
      // Inserted text is not searched again for its own parameter, but it is
      // for the later ones; set-aside pairs are only those of the mask.
      {"%1", {"%1"}, "%1"},
      {"%1", {"%1%1"}, "%1%1"},
      {"%1 %2", {"%2", "Y"}, "Y Y"},
      {"%2 %1", {"%2", "Y"}, "Y Y"},
      {"%1 %2", {"a", "%1"}, "a %1"},
      {"%1", {"%%"}, "%%"},
      {"%1%2", {"%", "2"}, "%2"},
      {"%11", {"%1"}, "%11"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.mask, c.params, Value::String("arrived")), c.result) << "mask \"" << c.mask << "\"";
  }
}

TEST_F(TextTemplateTest, UnlinkedParametersTakeTheArrivedValueOnce) {
  TextTemplate element{{.Mask = "%1-%2-%1", .ParamCount = 2}};
  Sink out;
  element.OnFormatted = To<&Sink::Receive>(out);
  core::FireLink(To<&TextTemplate::Format>(element), Value::Integer(7));
  core::FireLinkNull(To<&TextTemplate::Format>(element));
  // A parameter answering Break counts as unlinked.
  Source breaks;
  breaks.answer = Value::Break();
  element.Param(2) = To<&Source::Answer>(breaks);
  core::FireLink(To<&TextTemplate::Format>(element), Value::String("z"));
  ASSERT_EQ(out.got.size(), 3u);
  EXPECT_EQ(out.got[0].text, "7--7");
  EXPECT_EQ(out.got[1].text, "--");
  EXPECT_EQ(out.got[2].text, "z--z");  // parameter 1 consumed the arrived value
}

TEST_F(TextTemplateTest, ParamIsOneBased) {
  TextTemplate element{{.Mask = "%1", .ParamCount = 2}};
  ASSERT_EQ(element.Params.size(), 2u);
  EXPECT_EQ(&element.Param(1), &element.Params[0]);
  EXPECT_EQ(&element.Param(2), &element.Params[1]);
  EXPECT_THROW(element.Param(0), std::out_of_range);
  EXPECT_THROW(element.Param(3), std::out_of_range);
  TextTemplate none{{.Mask = "%1", .ParamCount = -1}};
  EXPECT_TRUE(none.Params.empty());
}

TEST_F(TextTemplateTest, LongTextsWithManyMarkers) {
  // One pass per parameter: a long mask full of markers is no trouble.
  std::string mask;
  std::string expected;
  for (int k = 0; k < 20000; ++k) {
    mask += "%1%%%2 ";
    expected += "ab%c ";
  }
  EXPECT_EQ(Format(mask, {"ab", "c"}), expected);
}

}  // namespace
