// Fuzzes the formula language: any text as a formula (with argument texts)
// through the compiler and evaluator and through the Expression element on
// the simulated platform.
//
// Input: a flags byte, then NUL-separated parts: the formula, the texts of
// argument points 1, 2, ... and the arrived value. Flags: bits 0-3 the
// argument count (0..15), bit 4 degree mode, bit 5 integer result, bit 6
// leaves Failed unlinked (the message box path), bit 7 sends the last part as
// the arrived value. A part missing for an argument leaves that point
// unlinked.
//
// Properties checked: compiling and running end (no crash, hang or stack
// overflow) with a result or a failure code; error positions lie inside the
// text (or just past it for syntax errors); a compiled program keeps the stack
// discipline and leaves one value; a result is finite and never -0; running is
// deterministic; names are case-insensitive; "(f)" means f; the element hands
// over what the evaluator computes, or reports the failure through Failed or
// one "String-Debug" message box.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/link.h"
#include "core/value.h"
#include "elements/expression.h"
#include "elements/expression_parser.h"
#include "fuzz/fuzz_check.h"
#include "platform/sim/sim_platform.h"

using core::Value;
namespace formula = elements::formula;

namespace {

struct Sink : core::Element {
  std::vector<Value> got;
  void Take(Value& v, std::uint16_t) { got.push_back(v); }
};

struct Source : core::Element {
  Value answer;
  void Answer(Value& v, std::uint16_t) { v = answer; }
};

platform::sim::SimPlatform& Sim() {
  static platform::sim::SimPlatform sim;
  return sim;
}

// Stack discipline: every instruction finds its operands, one value is left.
void CheckProgram(const formula::Program& p, int argCount) {
  std::size_t depth = 0;
  for (const formula::Instruction& in : p.code) {
    switch (in.code) {
      case formula::OpCode::Number:
      case formula::OpCode::Previous: ++depth; break;
      case formula::OpCode::Argument:
        FUZZ_CHECK(in.count >= 1 && in.count <= static_cast<std::uint32_t>(argCount));
        ++depth;
        break;
      case formula::OpCode::Negate: FUZZ_CHECK(depth >= 1); break;
      case formula::OpCode::Call:
        FUZZ_CHECK(in.count >= 1 && depth >= in.count);
        depth -= in.count - 1;
        break;
      default:
        FUZZ_CHECK(depth >= 2);
        --depth;
        break;
    }
  }
  FUZZ_CHECK(depth == 1);
}

bool SameResult(const formula::Result& a, const formula::Result& b, std::size_t shift) {
  if (a.error.kind != b.error.kind) return false;
  if (a.error.kind != formula::ErrorKind::None) return a.error.position + shift == b.error.position;
  return a.value == b.value;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sim();
  core::SetLinksLive(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const unsigned flags = in.Byte();
  const int argCount = static_cast<int>(flags & 15);
  const bool degrees = (flags & 16) != 0;
  const bool integerResult = (flags & 32) != 0;
  const bool messageBox = (flags & 64) != 0;
  const bool withArrived = (flags & 128) != 0;
  std::vector<std::string> parts;
  {
    const std::string rest = in.Rest();
    std::size_t pos = 0;
    for (;;) {
      std::size_t nul = rest.find('\0', pos);
      parts.push_back(rest.substr(pos, nul == std::string::npos ? std::string::npos : nul - pos));
      if (nul == std::string::npos) break;
      pos = nul + 1;
    }
  }
  const std::string& text = parts[0];
  Value arrived = withArrived && parts.size() > 1 ? Value::String(parts.back()) : Value{};
  auto linked = [&](int k) { return static_cast<std::size_t>(k) < parts.size() - (withArrived ? 1 : 0); };

  // ---- compiler and evaluator
  const formula::Compiled compiled = formula::Compile(text, argCount);
  const double previous = 1.25;
  std::optional<formula::Result> direct;
  auto run = [&](const formula::Program& program, double prev) {
    Value left = arrived;  // the arrived value, consumed by the first unlinked reference
    std::vector<std::optional<double>> pulled(static_cast<std::size_t>(argCount));
    formula::Environment env;
    env.argument = [&](std::uint32_t k) {
      FUZZ_CHECK(k >= 1 && k <= static_cast<std::uint32_t>(argCount));
      std::optional<double>& slot = pulled[k - 1];
      if (!slot) {
        if (linked(static_cast<int>(k))) {
          slot = core::TextToReal(parts[k]);
        } else {
          slot = core::ValueToReal(left);
          left = Value{};
        }
      }
      return *slot;
    };
    env.previous = prev;
    env.degrees = degrees;
    return formula::Run(program, env);
  };
  if (!compiled.program) {
    FUZZ_CHECK(compiled.error.kind == formula::ErrorKind::Syntax);
    FUZZ_CHECK(compiled.error.position >= 1 && compiled.error.position <= text.size() + 1);
  } else {
    FUZZ_CHECK(compiled.error.kind == formula::ErrorKind::None);
    CheckProgram(*compiled.program, argCount);
    const formula::Result r = run(*compiled.program, previous);
    if (r.error.kind == formula::ErrorKind::None) {
      FUZZ_CHECK(std::isfinite(r.value));
      FUZZ_CHECK(!std::signbit(r.value) || r.value != 0.0);
    } else {
      FUZZ_CHECK(r.error.kind == formula::ErrorKind::Calculation);
      FUZZ_CHECK(r.error.position >= 1 && r.error.position <= text.size());
    }
    FUZZ_CHECK(SameResult(r, run(*compiled.program, previous), 0));
    direct = r;

    const formula::Compiled wrapped = formula::Compile("(" + text + ")", argCount);
    if (wrapped.program) {
      FUZZ_CHECK(SameResult(r, run(*wrapped.program, previous), 1));
    } else {
      std::size_t openers = 0;
      for (char c : text) openers += c == '(' || c == '^';
      FUZZ_CHECK(openers + 1 >= static_cast<std::size_t>(formula::kMaxDepth));
    }
  }
  const formula::Compiled upper = formula::Compile(Upper(text), argCount);
  FUZZ_CHECK(upper.error.kind == compiled.error.kind && upper.error.position == compiled.error.position);
  if (upper.program) FUZZ_CHECK(SameResult(*direct, run(*upper.program, previous), 0));

  // ---- the element on the simulated platform
  auto& sim = Sim();
  sim.ui.messages.clear();
  elements::Expression x({.ArgCount = argCount,
                          .Formula = text,
                          .RealResult = !integerResult,
                          .FallbackResult = Value::Real(previous),
                          .DegreeMode = degrees});
  std::vector<Source> sources(static_cast<std::size_t>(argCount));
  for (int k = 1; k <= argCount; ++k) {
    if (!linked(k)) continue;
    sources[k - 1].answer = Value::String(parts[k]);
    x.Arg(k) = core::To<&Source::Answer>(sources[k - 1]);
  }
  Sink evaluated;
  Sink failed;
  x.Evaluated = core::To<&Sink::Take>(evaluated);
  if (!messageBox) x.Failed = core::To<&Sink::Take>(failed);
  core::FireLink(core::To<&elements::Expression::Evaluate>(x), arrived);
  const Value outcome = core::PullValue(core::To<&elements::Expression::Outcome>(x));

  const formula::Error error = direct ? direct->error : compiled.error;
  if (error.kind == formula::ErrorKind::None) {
    const Value want = integerResult ? Value::Integer(core::RealToInteger(direct->value)) : Value::Real(direct->value);
    FUZZ_CHECK(evaluated.got.size() == 1 && failed.got.empty() && sim.ui.messages.empty());
    for (const Value& v : {evaluated.got[0], outcome}) {
      FUZZ_CHECK(v.kind == want.kind && v.integer == want.integer && v.real == want.real);
    }
  } else {
    const auto code = static_cast<std::int32_t>(error.kind);
    FUZZ_CHECK(evaluated.got.empty());
    if (messageBox) {
      FUZZ_CHECK(failed.got.empty() && sim.ui.messages.size() == 1);
      FUZZ_CHECK(sim.ui.messages[0].title == "String-Debug");
      const std::string& m = sim.ui.messages[0].text;
      const std::string pos = std::to_string(error.position);
      FUZZ_CHECK(m.size() > pos.size() && m.compare(m.size() - pos.size(), pos.size(), pos) == 0);
    } else {
      FUZZ_CHECK(failed.got.size() == 1 && sim.ui.messages.empty());
      FUZZ_CHECK(failed.got[0].kind == core::ValueKind::Integer && failed.got[0].integer == code);
    }
    FUZZ_CHECK(outcome.kind == core::ValueKind::Null && outcome.integer == code &&
               outcome.text == "Expression Exception");
  }

  // A second evaluation sees the first result as %0 and must not crash.
  core::FireLink(core::To<&elements::Expression::Evaluate>(x), arrived);
  sim.ui.messages.clear();
  return 0;
}
