/*
 * Compiles formula text into postfix instructions and runs them on a stack of doubles. The
 * compiler takes tokens from the lexer with one token of lookahead and appends each operator after
 * the code of its operands, so "1+2*3" becomes 1 2 3 * + and running needs no precedence or
 * brackets. Instructions carry the position of their token, which a calculation error reports. A
 * failed compile yields no program, so the runner relies on well-formed code, and it stops at the
 * first value that is not finite.
 */
#include "elements/expression_parser.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <string_view>

namespace elements::formula {

namespace {

// ---- tokens -----------------------------------------------------------------

enum class Tok : std::uint8_t {
  // End is the kind of a default Token. Bad matches no grammar rule, so it ends in a syntax error.
  End, Bad, Number, Reference, Name,
  Plus, Minus, Star, Slash, Caret, Open, Close, Separator,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
  Div, Mod, And, Or, Xor,
};

struct Token {
  Tok kind = Tok::End;
  std::size_t position = 0;  // 1-based
  // A view into the formula text, which must outlive the token.
  std::string_view text;     // names: as written; numbers: the literal
  std::uint64_t reference = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A name in lower case; names are ASCII, so this is exact.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Skips blanks and returns the next token. At the end of the text it returns End on every call,
  // positioned one past the last character.
  Token Next() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    Token t;
    t.position = at_ + 1;
    if (at_ >= text_.size()) return t;
    const std::size_t start = at_;
    const char c = text_[at_];
    // A leading point needs a digit after it: ".5" is a number, a lone "." is Bad.
    if (IsDigit(c) || (c == '.' && at_ + 1 < text_.size() && IsDigit(text_[at_ + 1]))) {
      ScanNumber();
      t.kind = Tok::Number;
      t.text = text_.substr(start, at_ - start);
      return t;
    }
    if (c == '%') {
      ++at_;
      // The digit must follow directly, so "% 1" is Bad, reported at the percent sign.
      if (at_ >= text_.size() || !IsDigit(text_[at_])) {
        t.kind = Tok::Bad;
        return t;
      }
      std::uint64_t k = 0;
      // k grows only while below 2^31, so it stays under 2.2e10 and cannot overflow. Once it stops
      // growing it exceeds any int argument count and is rejected by ParsePrimary. The remaining
      // digits are still consumed.
      for (; at_ < text_.size() && IsDigit(text_[at_]); ++at_)
        if (k < (1u << 31)) k = k * 10 + static_cast<std::uint64_t>(text_[at_] - '0');  // saturates
      t.kind = Tok::Reference;
      t.reference = k;
      return t;
    }
    if (IsNameStart(c)) {
      while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
      t.text = text_.substr(start, at_ - start);
      t.kind = Tok::Name;
      // The whole name has been read, so "divx" is a name and not div followed by x. The word
      // operators have at most three letters, so longer names skip the lowering.
      if (t.text.size() <= 3) {
        const std::string name = Lower(t.text);
        if (name == "div") t.kind = Tok::Div;
        else if (name == "mod") t.kind = Tok::Mod;
        else if (name == "and") t.kind = Tok::And;
        else if (name == "or") t.kind = Tok::Or;
        else if (name == "xor") t.kind = Tok::Xor;
      }
      return t;
    }
    ++at_;
    // Lookahead for the two-character operators; at the end of the text the zero matches none of
    // them.
    const char n = at_ < text_.size() ? text_[at_] : '\0';
    switch (c) {
      case '+': t.kind = Tok::Plus; break;
      case '-': t.kind = Tok::Minus; break;
      case '*': t.kind = Tok::Star; break;
      case '/': t.kind = Tok::Slash; break;
      case '^': t.kind = Tok::Caret; break;
      case '(': t.kind = Tok::Open; break;
      case ')': t.kind = Tok::Close; break;
      case ',':
      case ';': t.kind = Tok::Separator; break;
      case '=': t.kind = Tok::Equal; break;
      case '<':
        if (n == '>') { ++at_; t.kind = Tok::NotEqual; }
        else if (n == '=') { ++at_; t.kind = Tok::LessEqual; }
        else t.kind = Tok::Less;
        break;
      case '>':
        if (n == '=') { ++at_; t.kind = Tok::GreaterEqual; }
        else t.kind = Tok::Greater;
        break;
      default: t.kind = Tok::Bad; break;
    }
    return t;
  }

 private:
  void SkipDigits() {
    while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
  }
  void ScanNumber() {
    SkipDigits();
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      SkipDigits();
    }
    // An exponent is taken only when it has a digit. "2e+3" is one literal, while "2e" gives the
    // number 2 and then the name e, a syntax error because two operands need an operator between
    // them.
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      std::size_t e = at_ + 1;
      if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
      if (e < text_.size() && IsDigit(text_[e])) {
        at_ = e;
        SkipDigits();
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The value of a number literal; overflow gives infinity, which running
// reports as a calculation error at the literal.
double LiteralValue(std::string_view literal) {
  std::string s(literal);
  if (s.front() == '.') s.insert(s.begin(), '0');
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  (void)ptr;
  // from_chars leaves value untouched here, so the sign of the exponent tells the two cases apart:
  // "1e-400" becomes 0 and "1e400" infinity.
  if (ec == std::errc::result_out_of_range) {
    const std::size_t e = s.find_first_of("eE");
    const bool tiny = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return value;
}

// ---- functions ----------------------------------------------------------------

struct FunctionInfo {
  const char* name;
  Function function;
  std::uint32_t minArgs;
  std::uint32_t maxArgs;  // 0: no upper bound
};

// Names must be in lower case, because FindFunction is given a lowered name. ParseName recognises
// pi and e before searching this table, so neither can serve as a function name here.
constexpr FunctionInfo kFunctions[] = {
    {"cos", Function::Cos, 1, 1},       {"sin", Function::Sin, 1, 1},
    {"tg", Function::Tg, 1, 1},         {"ctg", Function::Ctg, 1, 1},
    {"arccos", Function::ArcCos, 1, 1}, {"arcsin", Function::ArcSin, 1, 1},
    {"arctg", Function::ArcTg, 1, 1},   {"arcctg", Function::ArcCtg, 1, 1},
    {"atan", Function::Atan, 1, 2},     {"ch", Function::Ch, 1, 1},
    {"sh", Function::Sh, 1, 1},         {"th", Function::Th, 1, 1},
    {"cth", Function::Cth, 1, 1},       {"arcch", Function::ArcCh, 1, 1},
    {"arcsh", Function::ArcSh, 1, 1},   {"arcth", Function::ArcTh, 1, 1},
    {"arccth", Function::ArcCth, 1, 1}, {"log", Function::Log, 1, 2},
    {"lg", Function::Lg, 1, 1},         {"ln", Function::Ln, 1, 1},
    {"exp", Function::Exp, 1, 1},       {"sqr", Function::Sqr, 1, 1},
    {"sqrt", Function::Sqrt, 1, 1},     {"abs", Function::Abs, 1, 1},
    {"sign", Function::Sign, 1, 1},     {"round", Function::Round, 1, 1},
    {"frac", Function::Frac, 1, 1},     {"trunc", Function::Trunc, 1, 1},
    {"min", Function::Min, 2, 0},       {"max", Function::Max, 2, 0},
};

const FunctionInfo* FindFunction(const std::string& lowerName) {
  for (const FunctionInfo& f : kFunctions)
    if (lowerName == f.name) return &f;
  return nullptr;
}

// ---- compiler -----------------------------------------------------------------

// The binary operators, one row per precedence level, lowest first. Every
// level is left-associative and takes the next level as its operands; the
// operands of the last are the signed factors (unary signs, then ^).
struct BinaryOperator {
  Tok token;
  OpCode code;
};
// Both share one level and group from the left: "1 or 1 xor 1" is (1 or 1) xor 1, which gives 0.
constexpr BinaryOperator kOrLevel[] = {{Tok::Or, OpCode::Or}, {Tok::Xor, OpCode::Xor}};
constexpr BinaryOperator kAndLevel[] = {{Tok::And, OpCode::And}};
// Comparisons bind tighter than and, so "1<2 and 2<3" needs no brackets. They chain from the left
// on 1 and 0: "3>2>1" becomes 1>1 and gives 0.
constexpr BinaryOperator kComparisonLevel[] = {
    {Tok::Equal, OpCode::Equal},     {Tok::NotEqual, OpCode::NotEqual},   {Tok::Less, OpCode::Less},
    {Tok::Greater, OpCode::Greater}, {Tok::LessEqual, OpCode::LessEqual}, {Tok::GreaterEqual, OpCode::GreaterEqual},
};
constexpr BinaryOperator kAdditiveLevel[] = {{Tok::Plus, OpCode::Add}, {Tok::Minus, OpCode::Subtract}};
// Equal precedence, grouped from the left: "7 div 2 * 2" is 3 * 2, giving 6.
constexpr BinaryOperator kMultiplicativeLevel[] = {
    {Tok::Star, OpCode::Multiply},
    {Tok::Slash, OpCode::Divide},
    {Tok::Div, OpCode::IntDiv},
    {Tok::Mod, OpCode::Modulo},
};
// The row number is the level passed to ParseBinary, so the order of the rows is the precedence
// itself.
constexpr std::span<const BinaryOperator> kBinaryLevels[] = {kOrLevel, kAndLevel, kComparisonLevel,
                                                            kAdditiveLevel, kMultiplicativeLevel};

// Null tells ParseBinary that the token does not belong to this level and the operand chain ends
// there.
const BinaryOperator* FindOperator(std::span<const BinaryOperator> level, Tok token) {
  for (const BinaryOperator& op : level)
    if (op.token == token) return &op;
  return nullptr;
}

// Recursive descent over the precedence levels, emitting postfix code. Every
// function returns at once when an error is pending; the first error wins.
class Compiler {
 public:
  // Reads the first token at once: the parse functions expect token_ to hold the first token not
  // yet consumed.
  Compiler(std::string_view text, int argCount) : lexer_(text), argCount_(argCount) { Advance(); }

  Compiled Run() {
    auto program = std::make_shared<Program>();
    // A plain pointer for the emitting functions; the local shared_ptr owns the program until it
    // is moved into the result.
    program_ = program.get();
    ParseExpression();
    // Text left after a complete expression is an error: "2 3" fails at position 3.
    if (!Failed() && token_.kind != Tok::End) Fail(token_.position);
    Compiled result;
    // Code emitted before an error is dropped with the local pointer, so the result holds either a
    // program or an error.
    if (Failed()) {
      result.error = error_;
    } else {
      result.program = std::move(program);
    }
    return result;
  }

 private:
  bool Failed() const { return error_.kind != ErrorKind::None; }
  void Fail(std::size_t position) {
    if (!Failed()) error_ = {ErrorKind::Syntax, position};
  }
  void Advance() { token_ = lexer_.Next(); }
  // Function::Cos is only a filler here; running reads the function field for Call alone.
  void Emit(OpCode code, std::size_t position) { program_->code.push_back({code, Function::Cos, 0, 0.0, position}); }

  // One more nesting level; false (and a syntax error) beyond kMaxDepth.
  bool Enter() {
    // Brackets, calls and the right side of ^ each take a level, which bounds the recursion. A
    // failure leaves the count raised, since parsing stops then anyway.
    if (++depth_ > kMaxDepth) {
      Fail(token_.position);
      return false;
    }
    return true;
  }
  void Leave() { --depth_; }

  // A whole expression: the lowest binary level.
  void ParseExpression() { ParseBinary(0); }

  // One binary level and, through its operands, every level above it.
  void ParseBinary(std::size_t level) {
    // Past the last row the operands are signed factors.
    if (level == std::size(kBinaryLevels)) return ParseUnary();
    ParseBinary(level + 1);
    // The loop makes operators group from the left: "7-2-1" emits 7 2 - 1 - and gives 4. Recursing
    // for the right operand at the same level would give 6.
    while (!Failed()) {
      const BinaryOperator* op = FindOperator(kBinaryLevels[level], token_.kind);
      if (!op) return;
      // Saved before Advance, so that a calculation error points at the operator and not at its
      // right operand.
      const std::size_t position = token_.position;
      Advance();
      ParseBinary(level + 1);
      // Also reached after the right operand failed; the extra instruction goes away with the
      // dropped program.
      Emit(op->code, position);
    }
  }

  // Signs are gathered in a loop, so a long run of them costs no stack.
  void ParseUnary() {
    // Two minus signs cancel, so "--2" emits no Negate. The power is parsed before the sign is
    // applied, which makes "-2^2" equal -4.
    bool negate = false;
    std::size_t position = token_.position;
    while (token_.kind == Tok::Plus || token_.kind == Tok::Minus) {
      if (token_.kind == Tok::Minus) {
        negate = !negate;
        position = token_.position;
      }
      Advance();
    }
    ParsePower();
    if (!Failed() && negate) Emit(OpCode::Negate, position);
  }

  // The exponent is parsed by ParseUnary, which comes back here. That allows "2^-1" and groups
  // from the right: "2^3^2" is 2^9, or 512. Each ^ recurses, so it takes a nesting level.
  void ParsePower() {
    ParsePrimary();
    if (Failed() || token_.kind != Tok::Caret) return;
    const Token op = token_;
    Advance();
    if (!Enter()) return;
    ParseUnary();
    Leave();
    Emit(OpCode::Power, op.position);
  }

  void ParsePrimary() {
    if (Failed()) return;
    const Token t = token_;
    switch (t.kind) {
      case Tok::Number: {
        Advance();
        program_->code.push_back({OpCode::Number, Function::Cos, 0, LiteralValue(t.text), t.position});
        return;
      }
      case Tok::Reference: {
        // Checked while compiling, so a running program never asks for an argument beyond the
        // count; the callback in Expression indexes its slots on that promise. A negative count is
        // taken as 0, and "%0" passes with any count.
        if (t.reference > static_cast<std::uint64_t>(argCount_ < 0 ? 0 : argCount_)) return Fail(t.position);
        Advance();
        if (t.reference == 0) {
          Emit(OpCode::Previous, t.position);
        } else {
          program_->code.push_back(
              {OpCode::Argument, Function::Cos, static_cast<std::uint32_t>(t.reference), 0.0, t.position});
        }
        return;
      }
      case Tok::Open: {
        if (!Enter()) return;
        Advance();
        ParseExpression();
        Leave();
        if (Failed()) return;
        // Reports the token found in place of the bracket: "(1" fails at position 3, the end of
        // the text.
        if (token_.kind != Tok::Close) return Fail(token_.position);
        Advance();
        return;
      }
      case Tok::Name: return ParseName(t);
      default: return Fail(t.position);
    }
  }

  void ParseName(const Token& t) {
    const std::string name = Lower(t.text);
    Advance();
    // Constants stand alone: "e(1)" fails at the bracket.
    if (name == "pi") {
      program_->code.push_back({OpCode::Number, Function::Cos, 0, std::numbers::pi, t.position});
      return;
    }
    if (name == "e") {
      program_->code.push_back({OpCode::Number, Function::Cos, 0, std::numbers::e, t.position});
      return;
    }
    const FunctionInfo* f = FindFunction(name);
    // An unknown name is reported at the name, a missing bracket at the token found instead: "sin
    // 1" fails at position 5.
    if (!f) return Fail(t.position);
    if (token_.kind != Tok::Open) return Fail(token_.position);
    if (!Enter()) return;
    Advance();
    std::uint32_t count = 0;
    // Each round needs an expression, so "sin()" fails at the closing bracket. The arguments leave
    // their code in written order.
    for (;;) {
      ParseExpression();
      if (Failed()) return;
      ++count;
      // A wrong number of arguments is reported at the function name, here as soon as one too many
      // is parsed.
      if (f->maxArgs != 0 && count > f->maxArgs) return Fail(t.position);
      if (token_.kind == Tok::Separator) {
        Advance();
        continue;
      }
      if (token_.kind != Tok::Close) return Fail(token_.position);
      break;
    }
    Leave();
    if (count < f->minArgs) return Fail(t.position);
    Advance();
    // Emitted after the code of the arguments; count tells Run how many stack values belong to
    // this call.
    program_->code.push_back({OpCode::Call, f->function, count, 0.0, t.position});
  }

  Lexer lexer_;
  int argCount_;
  Token token_;
  Program* program_ = nullptr;
  Error error_;
  int depth_ = 0;
};

// ---- running ------------------------------------------------------------------

constexpr double kToRadians = std::numbers::pi / 180.0;
constexpr double kToDegrees = 180.0 / std::numbers::pi;

// Sine and cosine of an angle in degrees, exact at multiples of 90.
void SinCosDegrees(double degrees, double& s, double& c) {
  // fmod keeps the sign of the angle, so -90 is moved to 270. The quarter turns are answered
  // directly because radians only approximate them: the sine of the double nearest to pi is not 0.
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r == 0.0) { s = 0.0; c = 1.0; return; }
  if (r == 90.0) { s = 1.0; c = 0.0; return; }
  if (r == 180.0) { s = 0.0; c = -1.0; return; }
  if (r == 270.0) { s = -1.0; c = 0.0; return; }
  s = std::sin(r * kToRadians);
  c = std::cos(r * kToRadians);
}

void SinCos(double x, bool degrees, double& s, double& c) {
  if (degrees) {
    SinCosDegrees(x, s, c);
  } else {
    s = std::sin(x);
    c = std::cos(x);
  }
}

// Truncates x toward zero into a 64-bit integer; false when it does not fit.
bool ToInt64(double x, std::int64_t& out) {
  const double t = std::trunc(x);
  // Written as a negated range test so that NaN fails too. The upper bound is excluded because
  // 2^63 itself does not fit.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return false;
  out = static_cast<std::int64_t>(t);
  return true;
}

// Takes n arguments in written order. a[0] is read for every function, which relies on minArgs
// being at least 1 throughout the table. Arguments outside a function's domain come back as NaN or
// infinity, which Run turns into a calculation error.
double Apply(Function f, const double* a, std::uint32_t n, bool degrees) {
  const double angleOut = degrees ? kToDegrees : 1.0;
  const double x = a[0];
  double s = 0.0;
  double c = 0.0;
  switch (f) {
    case Function::Cos: SinCos(x, degrees, s, c); return c;
    case Function::Sin: SinCos(x, degrees, s, c); return s;
    // In degrees, tg(90) divides 1 by an exact 0 and so becomes an error. In radians the cosine
    // near pi/2 is tiny but not 0, which gives a huge finite number.
    case Function::Tg: SinCos(x, degrees, s, c); return s / c;
    case Function::Ctg: SinCos(x, degrees, s, c); return c / s;
    case Function::ArcCos: return std::acos(x) * angleOut;
    case Function::ArcSin: return std::asin(x) * angleOut;
    case Function::ArcTg: return std::atan(x) * angleOut;
    // Results lie between 0 and 180 degrees: the arccotangent of -1 is 90 + 45 = 135, not -45.
    case Function::ArcCtg: return (std::numbers::pi / 2 - std::atan(x)) * angleOut;
    // With two arguments the first is y and the second x, so the quadrant is kept: atan(1, -1) is
    // 135 degrees, where atan(-1) is -45.
    case Function::Atan: return (n == 2 ? std::atan2(a[0], a[1]) : std::atan(x)) * angleOut;
    case Function::Ch: return std::cosh(x);
    case Function::Sh: return std::sinh(x);
    case Function::Th: return std::tanh(x);
    case Function::Cth: return 1.0 / std::tanh(x);
    case Function::ArcCh: return std::acosh(x);
    case Function::ArcSh: return std::asinh(x);
    case Function::ArcTh: return std::atanh(x);
    case Function::ArcCth:
      // Defined only beyond 1 in magnitude: 2 gives 0.5 * ln(3), about 0.549.
      return std::fabs(x) > 1.0 ? 0.5 * std::log((x + 1.0) / (x - 1.0)) : std::numeric_limits<double>::quiet_NaN();
    case Function::Log: {
      // One argument means the natural logarithm. With two the base comes first: log(2, 8) is 3.
      // Base 1 is refused because its logarithm, the divisor, is 0.
      if (n == 1) return x > 0 ? std::log(x) : std::numeric_limits<double>::quiet_NaN();
      const double base = a[0];
      const double v = a[1];
      if (!(base > 0) || base == 1.0 || !(v > 0)) return std::numeric_limits<double>::quiet_NaN();
      return std::log(v) / std::log(base);
    }
    case Function::Lg: return x > 0 ? std::log10(x) : std::numeric_limits<double>::quiet_NaN();
    case Function::Ln: return x > 0 ? std::log(x) : std::numeric_limits<double>::quiet_NaN();
    case Function::Exp: return std::exp(x);
    case Function::Sqr: return x * x;
    case Function::Sqrt: return std::sqrt(x);
    case Function::Abs: return std::fabs(x);
    case Function::Sign: return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
    case Function::Round: return std::nearbyint(x);  // default rounding: ties to even
    // The fraction keeps the sign of x: -1.25 gives -0.25.
    case Function::Frac: return x - std::trunc(x);
    case Function::Trunc: return std::trunc(x);
    case Function::Min: {
      double m = a[0];
      for (std::uint32_t i = 1; i < n; ++i) m = std::fmin(m, a[i]);
      return m;
    }
    case Function::Max: {
      double m = a[0];
      for (std::uint32_t i = 1; i < n; ++i) m = std::fmax(m, a[i]);
      return m;
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// a op b; NaN for a calculation error the finiteness check would not see.
double Binary(OpCode code, double a, double b) {
  switch (code) {
    case OpCode::Add: return a + b;
    case OpCode::Subtract: return a - b;
    case OpCode::Multiply: return a * b;
    case OpCode::Divide: return b == 0.0 ? std::numeric_limits<double>::quiet_NaN() : a / b;
    case OpCode::IntDiv:
    case OpCode::Modulo: {
      // Both operands are truncated first: "7.9 div 2.9" is 7 div 2, giving 3, and "5 div 0.5" is
      // an error because the divisor becomes 0. Removing the remainder before dividing keeps a
      // quotient just below a whole number from rounding up to it. For -7 and 2 the remainder is
      // -1 and the quotient -3.
      const double ta = std::trunc(a);
      const double tb = std::trunc(b);
      if (tb == 0.0) return std::numeric_limits<double>::quiet_NaN();
      const double rem = std::fmod(ta, tb);  // exact, sign of ta
      if (code == OpCode::Modulo) return rem;
      return std::trunc((ta - rem) / tb);
    }
    // A negative base with a fractional exponent gives NaN, and 0 with a negative exponent gives
    // infinity; both end as errors.
    case OpCode::Power: return std::pow(a, b);
    // Exact comparison without tolerance: "0.1+0.2=0.3" gives 0.
    case OpCode::Equal: return a == b ? 1.0 : 0.0;
    case OpCode::NotEqual: return a != b ? 1.0 : 0.0;
    case OpCode::Less: return a < b ? 1.0 : 0.0;
    case OpCode::Greater: return a > b ? 1.0 : 0.0;
    case OpCode::LessEqual: return a <= b ? 1.0 : 0.0;
    case OpCode::GreaterEqual: return a >= b ? 1.0 : 0.0;
    case OpCode::And:
    case OpCode::Or:
    case OpCode::Xor: {
      // These work on bits: "6 and 3" is 2, and "2 and 1" is 0 although neither operand is 0. On
      // the 1 and 0 of comparisons they act as logical operators. Fractions are cut off, and a
      // value outside 64 bits, such as 1e19, is an error.
      std::int64_t ia = 0;
      std::int64_t ib = 0;
      if (!ToInt64(a, ia) || !ToInt64(b, ib)) return std::numeric_limits<double>::quiet_NaN();
      const std::int64_t r = code == OpCode::And ? (ia & ib) : code == OpCode::Or ? (ia | ib) : (ia ^ ib);
      return static_cast<double>(r);
    }
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace

Compiled Compile(const std::string& text, int argCount) { return Compiler(text, argCount).Run(); }

// Executes the code from front to back, so arguments are requested in the order they appear in the
// text. There is no short circuit: both sides of and and or are evaluated, along with the pulls
// they cause.
Result Run(const Program& program, const Environment& env) {
  Result result;
  std::vector<double> stack;
  stack.reserve(16);
  for (const Instruction& in : program.code) {
    double v = 0.0;
    switch (in.code) {
      case OpCode::Number: v = in.number; break;
      // The callback may run other elements; the stack and the result are local, so a nested run
      // does not disturb this one.
      case OpCode::Argument: v = env.argument ? env.argument(in.count) : 0.0; break;
      case OpCode::Previous: v = env.previous; break;
      case OpCode::Negate:
        v = -stack.back();
        stack.pop_back();
        break;
      case OpCode::Call: {
        // The arguments are the topmost count values, the first one deepest. They are removed only
        // after Apply has read them in place.
        const std::size_t base = stack.size() - in.count;
        v = Apply(in.function, stack.data() + base, in.count, env.degrees);
        stack.resize(base);
        break;
      }
      default: {
        // The right operand was pushed last, so it comes off first; taken the other way round, 7-2
        // would become 2-7.
        const double b = stack.back();
        stack.pop_back();
        const double a = stack.back();
        stack.pop_back();
        v = Binary(in.code, a, b);
        break;
      }
    }
    // Checking each value before it is pushed places the error at the instruction that first
    // produced it: "1/(2-2)" reports position 2, the slash. An argument or previous result that is
    // not finite is caught here too, so operators and functions receive finite operands only.
    if (!std::isfinite(v)) {
      result.error = {ErrorKind::Calculation, in.position};
      return result;
    }
    stack.push_back(v);
  }
  // A compiled program leaves exactly one value.
  result.value = stack.empty() ? 0.0 : stack.back();
  if (result.value == 0.0) result.value = 0.0;  // no negative zero
  return result;
}

}  // namespace elements::formula
