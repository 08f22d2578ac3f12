#pragma once
// Expression: evaluates a formula over its argument points (the language is
// described in elements/expression_parser.h).
//
// Evaluate keeps the arriving value for argument points that are unlinked.
// Every reference "%k" pulls argument point k at most once per evaluation, at
// the first reference the evaluation reaches, with the pull-with-default rule
// and no default: a linked point is pulled, an unlinked one takes the arrived
// value, which the first such reference consumes (later ones get 0). The
// pulled value becomes a real: Integer exactly, String by the lenient
// text-to-real scan, anything else 0. "%0" is the previous result: Outcome
// as a real, or FallbackResult before the first evaluation and after a
// failure.
//
// On success the result replaces Outcome (a Real, or with RealResult off an
// Integer rounded to nearest with ties to even, wrapping outside the 32-bit
// range like every real-to-integer conversion) and is handed over to
// Evaluated. On a failure Outcome becomes an empty value carrying the error
// code (0 syntax, 1 calculation) and the text "Expression Exception"; the code
// is handed over to Failed as an Integer when that is linked, otherwise a
// message box titled "String-Debug" names the kind of error and the 1-based
// position of the failing token.
//
// The formula is compiled once per Formula text and argument count.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"
#include "elements/expression_parser.h"

namespace elements {

// Outside the class so that its default member initializers can serve the
// constructor's default argument.
struct ExpressionSettings {
  int ArgCount = 0;
  std::string Formula;  // code page 1251
  bool RealResult = true;
  core::Value FallbackResult = core::Value::Real(0.0);
  bool DegreeMode = false;
};

class Expression : public core::Element {
 public:
  using Settings = ExpressionSettings;
  explicit Expression(Settings s = {});

  void Evaluate(core::Value& value, std::uint16_t index);
  // Readable point: the result of the last evaluation.
  void Outcome(core::Value& value, std::uint16_t index);

  // Argument point k, 1-based (Arg(1) is Arg1). Args is resized to ArgCount
  // by the constructor and again by Evaluate should the setting change.
  core::Link& Arg(int k) { return Args.at(static_cast<std::size_t>(k - 1)); }

  Settings settings;
  core::Link Evaluated;
  core::Link Failed;
  std::vector<core::Link> Args;  // data points Arg1 ..

 private:
  enum class State { Fresh, Done, Failed };

  const formula::Compiled& CompiledFormula();
  void Fail(const formula::Error& error, core::Value& value);

  State state_ = State::Fresh;
  core::Value outcome_;  // valid when state_ is Done or Failed
  formula::Compiled compiled_;
  std::string compiledText_;
  int compiledArgCount_ = -1;
};

}  // namespace elements
