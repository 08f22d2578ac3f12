/*
 * Runs a cached compiled formula and keeps its outcome for later pulls. Evaluate compiles on
 * demand, supplies arguments through a callback that pulls links while the formula runs, then
 * stores the result and hands it over; both kinds of error end in Fail.
 */
#include "elements/expression.h"

#include <algorithm>
#include <optional>

#include "core/cp1251.h"
#include "core/pull.h"
#include "platform/platform.h"

namespace elements {

namespace {
std::size_t ArgCountOf(const Expression::Settings& s) { return static_cast<std::size_t>(std::max(0, s.ArgCount)); }
}  // namespace

// settings is declared before Args, so the count is read from the already filled member.
Expression::Expression(Settings s) : settings(std::move(s)), Args(ArgCountOf(settings)) {}

const formula::Compiled& Expression::CompiledFormula() {
  // The count belongs to the key because it decides which references compile: "%2" is a syntax
  // error with one argument.
  if (compiledArgCount_ != settings.ArgCount || compiledText_ != settings.Formula) {
    compiled_ = formula::Compile(settings.Formula, static_cast<int>(ArgCountOf(settings)));
    compiledText_ = settings.Formula;
    compiledArgCount_ = settings.ArgCount;
  }
  return compiled_;
}

void Expression::Evaluate(core::Value& value, std::uint16_t) {
  core::Value arrived = value;
  const std::size_t argCount = ArgCountOf(settings);
  if (Args.size() != argCount) Args.resize(argCount);
  // Local copies: a pull may run anything, even this element again.
  const std::vector<core::Link> args = Args;
  // The copy shares ownership of the program, so a nested Evaluate that recompiles cannot destroy
  // the one running here.
  const formula::Compiled compiled = CompiledFormula();
  if (!compiled.program) return Fail(compiled.error, value);

  std::vector<std::optional<double>> pulled(argCount);
  formula::Environment env;
  env.argument = [&](std::uint32_t k) {
    // The slot remembers the pull, so "%1*%1" pulls once. The compiler admits only k from 1 to
    // argCount, which keeps the index in range.
    std::optional<double>& slot = pulled[k - 1];
    if (!slot) slot = core::ValueToReal(core::PullValue(arrived, args[k - 1], core::Value{}));
    return *slot;
  };
  // Read before the run, so a nested evaluation does not alter "%0" midway.
  env.previous = core::ValueToReal(state_ == State::Done ? outcome_ : settings.FallbackResult);
  env.degrees = settings.DegreeMode;

  const formula::Result result = formula::Run(*compiled.program, env);
  if (result.error.kind != formula::ErrorKind::None) return Fail(result.error, value);

  // As an Integer, 2.5 becomes 2, 3.5 becomes 4 and 3e9 becomes 2147483647.
  outcome_ = settings.RealResult ? core::Value::Real(result.value)
                                 : core::Value::Integer(core::RealToInteger(result.value));
  state_ = State::Done;
  value = outcome_;
  core::HandOver(value, Evaluated);
}

void Expression::Fail(const formula::Error& error, core::Value& value) {
  const auto code = static_cast<std::int32_t>(error.kind);
  // The kind stays NULL, so converting this outcome gives 0 or "" despite the fields set below.
  outcome_ = core::Value{};
  outcome_.integer = code;
  outcome_.text = "Expression Exception";
  state_ = State::Failed;
  if (Failed) {
    value = core::Value::Integer(code);
    core::HandOver(value, Failed);
    return;
  }
  value = core::Value{};
  const std::string text =
      core::Text(error.kind == formula::ErrorKind::Syntax
                     ? "Ошибка синтаксиса в элементе Expression\r\nОбнаружена в позиции "
                     : "Ошибка вычисления в элементе Expression\r\nОбнаружена в позиции ") +
      std::to_string(error.position);
  platform::Gui().ShowMessage(text, "String-Debug");
}

void Expression::Outcome(core::Value& value, std::uint16_t) {
  value = state_ == State::Fresh ? settings.FallbackResult : outcome_;
}

}  // namespace elements
