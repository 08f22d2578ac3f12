/*
 * Drives the Expression element through its links, as a program would, and checks results, error
 * codes and message texts. A test builds an Expression from settings, links its arguments to
 * Source objects and its outputs to Sink objects, fires Evaluate and then pulls Outcome. Failures
 * carry code 0 for syntax and 1 for calculation; they go to Failed when that is linked and
 * otherwise to a message box, which the simulated platform records. Large tables cover grammar and
 * functions, and the last tests use oversized and random formulas to show that an evaluation ends
 * in a result or a code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/link.h"
#include "elements/expression.h"
#include "platform/sim/sim_platform.h"

using core::Value;
using core::ValueKind;
using elements::Expression;

namespace {

constexpr double kPi = std::numbers::pi;

// Keeps every value handed to it, in order, so a test can check both the number of firings and
// their contents. It stores copies, which do not carry a pending hand-over along.
struct Sink : core::Element {
  std::vector<Value> got;
  void Take(Value& v, std::uint16_t) { got.push_back(v); }
};

// A data point that answers a fixed value and counts how often it is pulled.
struct Source : core::Element {
  Value answer;
  // The pull count is what proves that an argument is fetched at most once per evaluation, and not
  // at all when it is not reached.
  int pulls = 0;
  explicit Source(Value v = {}) : answer(std::move(v)) {}
  void Answer(Value& v, std::uint16_t) {
    ++pulls;
    v = answer;
  }
};

class ExpressionTest : public ::testing::Test {
 protected:
  // Runs before each test body, so links are live before any element is fired.
  ExpressionTest() { core::SetLinksLive(true); }

  // Fires Evaluate the way a link does, so hand-overs are dispatched.
  static void Evaluate(Expression& x, const Value& arrived = {}) {
    core::FireLink(core::To<&Expression::Evaluate>(x), arrived);
  }
  static Value OutcomeOf(Expression& x) {
    // Reads the result by pulling the data point, the same route a linked element would take,
    // rather than looking into the element.
    return core::PullValue(core::To<&Expression::Outcome>(x));
  }

  static std::string SyntaxText(std::size_t position) {
    // The expected text is built in CP1251, the encoding in which the message box receives it, so
    // the comparison is byte for byte.
    return core::Text("Ошибка синтаксиса в элементе Expression\r\nОбнаружена в позиции ") +
           std::to_string(position);
  }
  static std::string CalculationText(std::size_t position) {
    return core::Text("Ошибка вычисления в элементе Expression\r\nОбнаружена в позиции ") +
           std::to_string(position);
  }

  // Built anew for each test; its ui.messages list stands for the message boxes shown, so an empty
  // list means none appeared.
  platform::sim::SimPlatform sim;
};

struct Case {
  const char* formula;
  double expected;
  bool degrees = false;
};

// Evaluates formula with no argument points; on failure the message box text
// is returned in error.
double EvaluateFormula(const Case& c, std::string& error, platform::sim::SimPlatform& sim) {
  // Failed is left unlinked, so that an error arrives as a message box with its position, which
  // makes a better failure report than the bare code.
  Expression x({.ArgCount = 0, .Formula = c.formula, .DegreeMode = c.degrees});
  Sink done;
  x.Evaluated = core::To<&Sink::Take>(done);
  // The platform is shared by all rows of a table, so messages of an earlier row must go first.
  sim.ui.messages.clear();
  core::FireLink(core::To<&Expression::Evaluate>(x), Value{});
  if (!sim.ui.messages.empty()) {
    error = sim.ui.messages.back().text;
    return NAN;
  }
  // Guards against both silence and a double hand-over: exactly one Real has to arrive.
  if (done.got.size() != 1 || done.got[0].kind != ValueKind::Real) {
    error = "no Real result";
    return NAN;
  }
  return done.got[0].real;
}

}  // namespace

TEST_F(ExpressionTest, FormulaTable) {
  // Powers group to the right, so 2^3^2 is 2^9 = 512, and bind tighter than a leading minus, so
  // -2^2 is -4. In "2 + 3 * 4 ^ 2 div 5" the steps are 16, 48, 48 div 5 = 9, then 11. Operands of
  // div are truncated before dividing: "7.9 div 2.9" is 7 div 2 = 3, whereas dividing first would
  // give 2. Comparisons yield 1 or 0 and can be chained: "1 < 2 = 1" compares 1 with 1. arcctg
  // answers between 0 and pi, so arcctg(-1) is 3*pi/4, not -pi/4.
  const Case cases[] = {
      // precedence and associativity
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"10-4-3", 3},
      {"64/4/2", 8},
      {"2^3^2", 512},
      {"-2^2", -4},
      {"(-2)^2", 4},
      {"2^-1", 0.5},
      {"-3*-2", 6},
      {"+5", 5},
      {"--5", 5},
      {"- -+-5", -5},
      {"1+1 = 2", 1},
      {"1 < 2 = 1", 1},
      {"1 or 0 and 0", 1},
      {"(1 or 0) and 0", 0},
      {"1 < 2 and 3 < 4", 1},
      {"2 + 3 * 4 ^ 2 div 5", 11},
      {" 1 +\t2\r\n", 3},
      // numbers and constants
      {"1e3", 1000},
      {"2.5E-1", 0.25},
      {".5", 0.5},
      {"5.", 5},
      {"pi", kPi},
      {"PI/2", kPi / 2},
      {"e", std::numbers::e},
      {"2*E", 2 * std::numbers::e},
      // div and mod truncate the operands; the remainder takes the dividend's sign
      {"7/2", 3.5},
      {"7 div 2", 3},
      {"-7 div 2", -3},
      {"7 DIV -2", -3},
      {"-7 div -2", 3},
      {"7.9 div 2.9", 3},
      {"7 mod 3", 1},
      {"-7 mod 3", -1},
      {"7 Mod -3", 1},
      {"7.5 mod 2", 1},
      // comparisons
      {"2 > 1", 1},
      {"2 < 1", 0},
      {"2 <= 2", 1},
      {"3 >= 4", 0},
      {"1 = 1", 1},
      {"1 <> 1", 0},
      {"0.1 + 0.2 = 0.3", 0},
      // bitwise and/or/xor on truncated integers
      {"6 and 3", 2},
      {"6 or 3", 7},
      {"6 xor 3", 5},
      {"5 xor 1 or 2", 6},
      {"-1 and 255", 255},
      {"6.9 AND 3.9", 2},
      // every function
      {"cos(0)", 1},
      {"sin(pi/2)", 1},
      {"tg(pi/4)", 1},
      {"ctg(pi/4)", 1},
      {"arccos(1)", 0},
      {"arcsin(1)", kPi / 2},
      {"arctg(1)", kPi / 4},
      {"arcctg(-1)", 3 * kPi / 4},
      {"atan(1)", kPi / 4},
      {"atan(1, -1)", 3 * kPi / 4},
      {"ch(1)", std::cosh(1.0)},
      {"sh(1)", std::sinh(1.0)},
      {"th(1)", std::tanh(1.0)},
      {"cth(1)", 1 / std::tanh(1.0)},
      {"arcch(ch(2))", 2},
      {"arcsh(-2)", std::asinh(-2.0)},
      {"arcth(0.5)", std::atanh(0.5)},
      {"arccth(cth(2))", 2},
      {"log(8)", std::log(8.0)},
      {"log(2, 8)", 3},
      {"lg(1000)", 3},
      {"ln(e)", 1},
      {"exp(1)", std::numbers::e},
      {"sqr(-3)", 9},
      {"sqrt(16)", 4},
      {"abs(-2.5)", 2.5},
      {"sign(-3)", -1},
      {"sign(0)", 0},
      {"sign(0.1)", 1},
      {"round(2.5)", 2},
      {"round(3.5)", 4},
      {"round(-2.5)", -2},
      {"round(2.6)", 3},
      {"frac(-2.75)", -0.75},
      {"trunc(-2.75)", -2},
      {"min(3, 1, 2)", 1},
      {"max(3; 1, 2)", 3},
      {"Max(-1,-2)", -1},
      {"SQRT(4) + Sin(0)", 2},
      // degrees in for the direct functions, degrees out for the inverse ones
      {"sin(30)", 0.5, true},
      {"cos(60)", 0.5, true},
      {"tg(45)", 1, true},
      {"ctg(45)", 1, true},
      {"sin(180)", 0, true},
      {"cos(-90)", 0, true},
      {"sin(-270)", 1, true},
      {"arcsin(1)", 90, true},
      {"arccos(0)", 90, true},
      {"arctg(1)", 45, true},
      {"arcctg(0)", 90, true},
      {"atan(1, 1)", 45, true},
      {"atan(-1)", -45, true},
      {"ch(0) + sqrt(4)", 3, true},
  };
  for (const Case& c : cases) {
    std::string error;
    const double got = EvaluateFormula(c, error, sim);
    ASSERT_TRUE(error.empty()) << c.formula << ": " << core::Cp1251ToUtf8(error);
    // The tolerance is relative for large results and absolute below 1: an expected 1000 allows
    // 1e-9, while an expected 0, as for sin(180) in degrees, still allows 1e-12.
    EXPECT_NEAR(got, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
        << c.formula << (c.degrees ? " (degrees)" : "");
  }
}

TEST_F(ExpressionTest, FailureTable) {
  struct Failure {
    const char* formula;
    int code;
    std::size_t position;
    bool degrees = false;
  };
  // Positions count from 1. "5 div2" fails at 3 because "div2" is read as one name, and "2e" at 2
  // because the e has no exponent digits. A wrong number of arguments is reported at the function
  // name, but an empty list at the closing parenthesis: "min(1)" gives 1, "sin()" gives 5. "5 mod
  // 0.5" fails because the divisor truncates to 0, and "1e19 and 1" because 1e19 lies beyond the
  // signed 64-bit range. A result that overflows is an error too, so infinity does not leave the
  // element.
  const Failure failures[] = {
      // syntax errors: position of the offending token, end of text = length + 1
      {"", 0, 1},
      {"   ", 0, 4},
      {"1+", 0, 3},
      {"(1", 0, 3},
      {"1)", 0, 2},
      {"1 2", 0, 3},
      {"1.2.3", 0, 4},
      {"2e", 0, 2},
      {"foo(1)", 0, 1},
      {"sin 1", 0, 5},
      {"sin()", 0, 5},
      {"min(1)", 0, 1},
      {"atan(1,2,3)", 0, 1},
      {"sqrt(1;2)", 0, 1},
      {"pi()", 0, 3},
      {"%2 + 1", 0, 1},
      {"%", 0, 1},
      {"% 1", 0, 1},
      {"1 # 2", 0, 3},
      {"1 == 2", 0, 4},
      {"1 + \xC0", 0, 5},
      {"div 2", 0, 1},
      {"5 div2", 0, 3},
      // calculation errors: position of the operator or function name
      {"1 / 0", 1, 3},
      {"0/0", 1, 2},
      {"5 mod 0.5", 1, 3},
      {"5 div 0", 1, 3},
      {"sqrt(-1)", 1, 1},
      {"2 * ln(0)", 1, 5},
      {"log(-1)", 1, 1},
      {"log(1, 5)", 1, 1},
      {"lg(0)", 1, 1},
      {"arcsin(2)", 1, 1},
      {"arccos(-1.5)", 1, 1},
      {"arcch(0.5)", 1, 1},
      {"arcth(1)", 1, 1},
      {"arccth(0.5)", 1, 1},
      {"1 + cth(0)", 1, 5},
      {"ctg(0)", 1, 1},
      {"tg(90)", 1, 1, true},
      {"ctg(180)", 1, 1, true},
      {"10^400", 1, 3},
      {"0^-1", 1, 2},
      {"2^0.5 + (-8)^(1/3)", 1, 13},
      {"1e400", 1, 1},
      {"1 + 1e300*1e300", 1, 10},
      {"exp(1000)", 1, 1},
      {"1e19 and 1", 1, 6},
  };
  for (const Failure& f : failures) {
    // One argument is declared, which makes "%2 + 1" a reference to an argument that does not
    // exist and so a syntax error.
    Expression x({.ArgCount = 1, .Formula = f.formula, .DegreeMode = f.degrees});
    Sink done;
    x.Evaluated = core::To<&Sink::Take>(done);
    sim.ui.messages.clear();
    Evaluate(x);
    EXPECT_TRUE(done.got.empty()) << f.formula;
    ASSERT_EQ(sim.ui.messages.size(), 1u) << f.formula;
    EXPECT_EQ(sim.ui.messages[0].text, f.code == 0 ? SyntaxText(f.position) : CalculationText(f.position))
        << f.formula << " gave " << core::Cp1251ToUtf8(sim.ui.messages[0].text);
    EXPECT_EQ(sim.ui.messages[0].title, "String-Debug");
    const Value out = OutcomeOf(x);
    // After a failure the outcome has kind NULL but still carries the code in its integer field
    // and a fixed text, so all three fields are checked.
    EXPECT_EQ(out.kind, ValueKind::Null) << f.formula;
    EXPECT_EQ(out.integer, f.code) << f.formula;
    EXPECT_EQ(out.text, "Expression Exception") << f.formula;
  }
}

TEST_F(ExpressionTest, DurationMinusTwoOverTheEditText) {
  struct Duration {
    const char* text;
    double expected;
  };
  // The argument passes through the lenient real scan: "2,5" loses its comma and becomes 25,
  // giving 23, while "abc" and the empty text become 0, giving -2.
  const Duration durations[] = {{"5", 3.0}, {"2,5", 23.0}, {"2.5", 0.5}, {"abc", -2.0}, {"", -2.0}};
  for (const Duration& d : durations) {
    Expression x({.ArgCount = 1, .Formula = "%1 - 2", .RealResult = true, .FallbackResult = Value::Real(0.0)});
    Source seconds(Value::String(d.text));
    Sink done;
    x.Arg(1) = core::To<&Source::Answer>(seconds);
    x.Evaluated = core::To<&Sink::Take>(done);
    Evaluate(x, Value::Integer(100));  // the arrived value is ignored: Arg1 is linked
    ASSERT_EQ(done.got.size(), 1u) << d.text;
    EXPECT_EQ(done.got[0].kind, ValueKind::Real) << d.text;
    EXPECT_EQ(done.got[0].real, d.expected) << d.text;
    EXPECT_EQ(seconds.pulls, 1) << d.text;
    const Value out = OutcomeOf(x);
    EXPECT_EQ(out.kind, ValueKind::Real);
    EXPECT_EQ(out.real, d.expected) << d.text;
  }
  EXPECT_TRUE(sim.ui.messages.empty());
}

TEST_F(ExpressionTest, EachArgumentIsPulledOnceAndConverted) {
  Expression x({.ArgCount = 2, .Formula = "%1 + %1 * %1 - %2"});
  Source a(Value::Integer(3));
  Source b;  // answers NULL: 0
  x.Arg(1) = core::To<&Source::Answer>(a);
  x.Arg(2) = core::To<&Source::Answer>(b);
  Evaluate(x);
  // 3 + 3 * 3 - 0 = 12; the three uses of %1 share a single pull.
  EXPECT_EQ(OutcomeOf(x).real, 12.0);
  EXPECT_EQ(a.pulls, 1);
  EXPECT_EQ(b.pulls, 1);
  a.answer = Value::Real(0.5);
  b.answer = Value::String("1e1");
  Evaluate(x);
  // 0.5 + 0.5 * 0.5 - 10: the new answers are seen because pulled values are kept for one
  // evaluation only.
  EXPECT_EQ(OutcomeOf(x).real, 0.75 - 10);
  EXPECT_EQ(a.pulls, 2);
  EXPECT_EQ(b.pulls, 2);
}

TEST_F(ExpressionTest, ArgumentsAfterACalculationErrorAreNotPulled) {
  Expression x({.ArgCount = 2, .Formula = "%1 / 0 + %2"});
  Source a(Value::Integer(1)), b(Value::Integer(2));
  Sink failed;
  x.Arg(1) = core::To<&Source::Answer>(a);
  x.Arg(2) = core::To<&Source::Answer>(b);
  x.Failed = core::To<&Sink::Take>(failed);
  Evaluate(x);
  EXPECT_EQ(a.pulls, 1);
  // Arguments are pulled when the calculation reaches them, not in advance, so the division by
  // zero stops before %2 is asked.
  EXPECT_EQ(b.pulls, 0);
  ASSERT_EQ(failed.got.size(), 1u);
  EXPECT_EQ(failed.got[0].integer, 1);
}

TEST_F(ExpressionTest, UnlinkedArgumentsTakeTheArrivedValueOnce) {
  struct Unlinked {
    const char* formula;
    Value arrived;
    double expected;
  };
  // Unlinked arguments compete for the one arrived value, and the first one reached in calculation
  // order gets it, whatever its number. "%1 + %1" still gives 10, because the value taken is kept
  // for later uses of the same argument.
  const Unlinked cases[] = {
      {"%1 * 10 + %2", Value::Integer(5), 50},  // %1 consumes it, %2 gets 0
      {"%1 + %2 * 10", Value::Integer(5), 5},
      {"%2 * 10 + %1", Value::Integer(5), 50},  // the first reference reached consumes it
      {"%1 + %1", Value::Integer(5), 10},       // one pull per evaluation
      {"%1", Value::String("2.5"), 2.5},
      {"%1", Value::String("x"), 0},
      {"%1 + 1", Value{}, 1},
      {"7", Value::Integer(5), 7},
  };
  for (const Unlinked& c : cases) {
    Expression x({.ArgCount = 2, .Formula = c.formula});
    Evaluate(x, c.arrived);
    EXPECT_EQ(OutcomeOf(x).real, c.expected) << c.formula;
  }
  // A linked point does not consume the arrived value.
  Expression x({.ArgCount = 2, .Formula = "%1 * 10 + %2"});
  // With %1 linked, the arrived 3 is left for %2: 7 * 10 + 3 = 73.
  Source seven(Value::Integer(7));
  x.Arg(1) = core::To<&Source::Answer>(seven);
  Evaluate(x, Value::Integer(3));
  EXPECT_EQ(OutcomeOf(x).real, 73);
}

TEST_F(ExpressionTest, OutcomeBeforeAndAfterEvaluations) {
  Expression plain({.ArgCount = 0, .Formula = "1"});
  Value before = OutcomeOf(plain);
  // Without a fallback in the settings, the outcome before the first evaluation is the real 0.
  EXPECT_EQ(before.kind, ValueKind::Real);
  EXPECT_EQ(before.real, 0.0);

  Expression x({.ArgCount = 0, .Formula = "1/0", .FallbackResult = Value::Integer(42)});
  Sink failed;
  x.Failed = core::To<&Sink::Take>(failed);
  before = OutcomeOf(x);
  // The fallback is handed out with its own kind, not converted to a real.
  EXPECT_EQ(before.kind, ValueKind::Integer);
  EXPECT_EQ(before.integer, 42);

  Evaluate(x);
  Value after = OutcomeOf(x);
  // Once an evaluation has failed, Outcome reports the error and no longer the fallback.
  EXPECT_EQ(after.kind, ValueKind::Null);
  EXPECT_EQ(after.integer, 1);
  EXPECT_EQ(after.text, "Expression Exception");

  // A formula changed on the living element takes effect at the next Evaluate, and a success
  // clears the earlier error state.
  x.settings.Formula = "2 + 3";
  Evaluate(x);
  after = OutcomeOf(x);
  EXPECT_EQ(after.kind, ValueKind::Real);
  EXPECT_EQ(after.real, 5.0);

  x.settings.Formula = "2 +";
  Evaluate(x);
  after = OutcomeOf(x);
  EXPECT_EQ(after.kind, ValueKind::Null);
  EXPECT_EQ(after.integer, 0);
  EXPECT_EQ(after.text, "Expression Exception");
  EXPECT_TRUE(sim.ui.messages.empty());
}

TEST_F(ExpressionTest, PreviousResultChainsAndFallsBackAfterAFailure) {
  // %0 stands for the previous result, and for the fallback while there is none.
  Expression x({.ArgCount = 1, .Formula = "%0 + %1", .FallbackResult = Value::Integer(10)});
  Sink done, failed;
  x.Evaluated = core::To<&Sink::Take>(done);
  x.Failed = core::To<&Sink::Take>(failed);
  Evaluate(x, Value::Integer(1));  // 10 + 1
  Evaluate(x, Value::Integer(2));  // 11 + 2
  Evaluate(x, Value::Integer(3));  // 13 + 3
  ASSERT_EQ(done.got.size(), 3u);
  EXPECT_EQ(done.got[0].real, 11);
  EXPECT_EQ(done.got[1].real, 13);
  EXPECT_EQ(done.got[2].real, 16);

  x.settings.Formula = "%0 / %1";
  // 16 / 0 fails, which also discards the 16.
  Evaluate(x, Value::Integer(0));
  ASSERT_EQ(failed.got.size(), 1u);

  x.settings.Formula = "%0 * 2";
  Evaluate(x);  // the fallback again, not 16
  ASSERT_EQ(done.got.size(), 4u);
  EXPECT_EQ(done.got[3].real, 20);
  Evaluate(x);
  EXPECT_EQ(done.got[4].real, 40);

  // A text fallback is converted like an argument: "2.5" becomes 2.5, and adding 1 gives 3.5.
  Expression texty({.ArgCount = 0, .Formula = "%0 + 1", .FallbackResult = Value::String("2.5")});
  Evaluate(texty);
  EXPECT_EQ(OutcomeOf(texty).real, 3.5);
}

TEST_F(ExpressionTest, FailedOutputOrMessageBox) {
  struct Path {
    const char* formula;
    int code;
  };
  // One row per kind of failure: "(" ends too early, so its error lies at position 2, one past the
  // text, and sqrt(-4) fails at the function name, position 1.
  for (const Path& p : {Path{"(", 0}, Path{"sqrt(-4)", 1}}) {
    // Failed linked: the code is handed over, no message box, no result.
    Expression linked({.ArgCount = 0, .Formula = p.formula});
    Sink done, failed;
    linked.Evaluated = core::To<&Sink::Take>(done);
    linked.Failed = core::To<&Sink::Take>(failed);
    sim.ui.messages.clear();
    Evaluate(linked);
    ASSERT_EQ(failed.got.size(), 1u) << p.formula;
    EXPECT_EQ(failed.got[0].kind, ValueKind::Integer);
    EXPECT_EQ(failed.got[0].integer, p.code);
    EXPECT_TRUE(done.got.empty());
    EXPECT_TRUE(sim.ui.messages.empty());

    // Failed unlinked: one message box per failed evaluation.
    Expression unlinked({.ArgCount = 0, .Formula = p.formula});
    unlinked.Evaluated = core::To<&Sink::Take>(done);
    Evaluate(unlinked);
    Evaluate(unlinked);
    // The same failure twice shows two boxes; repeats are not suppressed.
    ASSERT_EQ(sim.ui.messages.size(), 2u);
    EXPECT_EQ(sim.ui.messages[0].title, "String-Debug");
    EXPECT_EQ(sim.ui.messages[0].text, p.code == 0 ? SyntaxText(2) : CalculationText(1));
    EXPECT_TRUE(done.got.empty());
  }
}

TEST_F(ExpressionTest, ResultIsHandedOverAsTheLastStep) {
  // The Evaluated target sees Outcome already updated.
  struct Reader : core::Element {
    Expression* x = nullptr;
    Value seen;
    void Read(Value&, std::uint16_t) { seen = core::PullValue(core::To<&Expression::Outcome>(*x)); }
  } reader;
  Expression x({.ArgCount = 0, .Formula = "6*7"});
  reader.x = &x;
  x.Evaluated = core::To<&Reader::Read>(reader);
  Evaluate(x);
  EXPECT_EQ(reader.seen.kind, ValueKind::Real);
  EXPECT_EQ(reader.seen.real, 42.0);
}

TEST_F(ExpressionTest, IntegerResultRoundsTiesToEven) {
  struct Rounding {
    double in;
    std::int32_t out;
  };
  // Rounding follows the same rule as the conversion of a real to an integer: ties to even, then
  // the nearest end of the range. The last value is written as -2147483647 - 1 because 2147483648
  // does not fit an int before the minus is applied.
  const Rounding cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.6, 3}, {0.5, 0},
                            {4294967296.0 + 7, 2147483647},  // the nearest end of the 32-bit range
                            {-1e10, -2147483647 - 1}};
  for (const Rounding& r : cases) {
    Expression x({.ArgCount = 1, .Formula = "%1", .RealResult = false});
    Sink done;
    x.Evaluated = core::To<&Sink::Take>(done);
    Evaluate(x, Value::Real(r.in));
    ASSERT_EQ(done.got.size(), 1u);
    EXPECT_EQ(done.got[0].kind, ValueKind::Integer) << r.in;
    EXPECT_EQ(done.got[0].integer, r.out) << r.in;
    EXPECT_EQ(OutcomeOf(x).integer, r.out) << r.in;
  }
  // %0 sees the rounded result.
  Expression x({.ArgCount = 0, .Formula = "%0 + 0.5", .RealResult = false});
  Evaluate(x);  // 0.5 -> 0
  Evaluate(x);  // 0.5 -> 0
  EXPECT_EQ(OutcomeOf(x).integer, 0);
  x.settings.Formula = "%0 + 1.5";
  Evaluate(x);  // 1.5 -> 2
  Evaluate(x);  // 3.5 -> 4
  EXPECT_EQ(OutcomeOf(x).integer, 4);
}

TEST_F(ExpressionTest, DeepNestingIsBoundedNotFatal) {
  Sink done, failed;
  // Evaluates one formula on a new element and returns its outcome. The sinks are emptied on each
  // call, so the checks on them that follow concern the latest run only.
  auto run = [&](const std::string& formula, int argCount = 0) {
    Expression x({.ArgCount = argCount, .Formula = formula});
    x.Evaluated = core::To<&Sink::Take>(done);
    x.Failed = core::To<&Sink::Take>(failed);
    done.got.clear();
    failed.got.clear();
    Evaluate(x, Value::Integer(1));
    return OutcomeOf(x);
  };
  // Deep enough that unbounded recursion could exhaust the stack; the nesting limit has to turn it
  // into a syntax error, code 0.
  const int n = 100000;
  Value v = run(std::string(n, '(') + "1" + std::string(n, ')'));
  EXPECT_EQ(v.kind, ValueKind::Null);
  EXPECT_EQ(v.integer, 0);
  ASSERT_EQ(failed.got.size(), 1u);

  // Exactly the limit must still work, which together with the next block pins the boundary from
  // both sides.
  const int limit = elements::formula::kMaxDepth;
  v = run(std::string(limit, '(') + "1" + std::string(limit, ')'));
  EXPECT_EQ(v.real, 1.0);
  // One level more fails at the opening parenthesis that is one too many.
  sim.ui.messages.clear();
  {
    Expression x({.ArgCount = 0, .Formula = std::string(limit + 1, '(') + "1" + std::string(limit + 1, ')')});
    Evaluate(x);
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, SyntaxText(limit + 1));
  }

  // A long chain of equal operators must not count as nesting. The text grows by two characters
  // from one, stops at 1048577 and so holds 1048577 / 2 + 1 = 524289 ones.
  std::string sum = "1";
  while (sum.size() < (1u << 20)) sum += "+1";
  v = run(sum);
  EXPECT_EQ(v.real, static_cast<double>(sum.size() / 2 + 1));

  // An even number of minus signs cancels out, leaving 1.
  v = run(std::string(n, '-') + "1");  // a run of signs costs no nesting
  EXPECT_EQ(v.real, 1.0);

  // Unlike the sum, a chain of powers groups to the right, so each further one nests and the limit
  // applies.
  std::string power = "1";
  for (int i = 0; i < n; ++i) power += "^1";
  v = run(power);
  EXPECT_EQ(v.integer, 0);
  EXPECT_EQ(failed.got.size(), 1u);

  // A flat argument list is not nesting either. i % 977 runs through 0 to 976 many times, so the
  // maximum is 976.
  std::string args = "max(0";
  for (int i = 1; i <= n; ++i) args += "," + std::to_string(i % 977);
  v = run(args + ")");
  EXPECT_EQ(v.real, 976.0);

  // The number is far too large for an integer type; it must be refused as a syntax error, not
  // wrap round to an argument that exists.
  v = run("%1" + std::string(30, '9'), 1);  // a huge argument number
  EXPECT_EQ(v.integer, 0);
  // A well-formed number that is too large is a calculation error, code 1, unlike the syntax
  // errors around it.
  v = run(std::string(n, '9'));  // a huge literal overflows
  EXPECT_EQ(v.integer, 1);
  v = run(std::string(n, 'x'));  // a long unknown name
  EXPECT_EQ(v.integer, 0);
}

// A random formula: mostly well formed, nested up to depth levels.
std::string RandomFormula(std::mt19937& rng, int depth) {
  static const char* atoms[] = {"%0", "%1", "%2", "1", "2.5", ".5", "1e3", "0", "pi", "E"};
  static const char* ops[] = {"+", "-", "*", "/", "^", " div ", " mod ", " and ", " or ", " xor ",
                              "=", "<", ">", "<>", "<=", ">="};
  static const char* functions[] = {"sin", "cos", "tg", "ctg", "arcsin", "arcctg", "atan", "cth", "arcth",
                                    "log", "lg", "ln", "exp", "sqrt", "sign", "round", "frac", "min", "max"};
  // At depth 0 only an atom can be chosen, which ends the recursion; above that, each of the four
  // shapes is equally likely.
  const unsigned pick = depth <= 0 ? 0 : rng() % 4;
  if (pick == 0) return atoms[rng() % std::size(atoms)];
  // The language leaves open which operand is built first, so one seed may give different formulas
  // with different compilers. Checks on the results must not depend on particular formulas.
  if (pick == 1) return RandomFormula(rng, depth - 1) + ops[rng() % std::size(ops)] + RandomFormula(rng, depth - 1);
  if (pick == 2) return (rng() % 2 ? "-(" : "(") + RandomFormula(rng, depth - 1) + ")";
  std::string call = std::string(functions[rng() % std::size(functions)]) + "(" + RandomFormula(rng, depth - 1);
  // The second argument is added without regard to the function, so wrong argument counts such as
  // sin(1, 2) or min(1) occur and exercise the syntax errors.
  if (rng() % 3 == 0) call += (rng() % 2 ? ", " : "; ") + RandomFormula(rng, depth - 1);
  return call + ")";
}

TEST_F(ExpressionTest, JunkGivesAResultOrACode) {
  // Random formulas, half of them with a random byte put in, replaced or
  // removed; each evaluation ends in exactly one of Evaluated or Failed.
  std::mt19937 rng(20240611);
  // Both sinks collect over all rounds, which is why a round is judged by the growth of their
  // combined size.
  Sink done, failed;
  for (int round = 0; round < 3000; ++round) {
    std::string formula = RandomFormula(rng, 6);
    if (rng() % 2 == 0) {
      // The position may equal the length: that is valid for inserting at the end, but replacing
      // and erasing have to check for it.
      const std::size_t at = rng() % (formula.size() + 1);
      const char byte = static_cast<char>(rng() % 256);
      switch (rng() % 3) {
        case 0: formula.insert(formula.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
        case 1:
          if (at < formula.size()) formula[at] = byte;
          break;
        default:
          if (at < formula.size()) formula.erase(at, 1);
          break;
      }
    }
    Expression x({.ArgCount = 2, .Formula = formula, .DegreeMode = rng() % 2 == 0});
    // The formula serves as its own argument text, so the lenient real scan gets junk as well. %1
    // stays unlinked and takes the arrived number.
    Source s(Value::String(formula));
    x.Arg(2) = core::To<&Source::Answer>(s);
    x.Evaluated = core::To<&Sink::Take>(done);
    x.Failed = core::To<&Sink::Take>(failed);
    const std::size_t before = done.got.size() + failed.got.size();
    Evaluate(x, Value::Integer(static_cast<std::int32_t>(rng() % 100)));
    ASSERT_EQ(done.got.size() + failed.got.size(), before + 1) << formula;
    const Value out = OutcomeOf(x);
    if (out.kind == ValueKind::Real) {
      // Overflow and undefined results have to end as errors, so a Real outcome is neither
      // infinite nor NaN.
      EXPECT_TRUE(std::isfinite(out.real)) << formula;
    }
    // Zero is fine here: the formula may not mention %2, or may fail before reaching it.
    EXPECT_LE(s.pulls, 1);
  }
  // Shows that the random mix exercised both ends; if nearly all formulas failed, the checks above
  // would prove little.
  EXPECT_GT(done.got.size(), 300u);
  EXPECT_GT(failed.got.size(), 300u);
  EXPECT_TRUE(sim.ui.messages.empty());
}
