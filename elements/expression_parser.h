#pragma once
// The formula language of the Expression element: a compiler from formula
// text (code page 1251 bytes) to a postfix program, and the program's
// evaluator. Neither knows links or values; the element supplies the argument
// points and the previous result.
//
// Language
//  - Numbers are reals: digits with an optional "." fraction ("5", "2.5",
//    ".5" and "5." are all accepted) and an optional exponent "e"/"E" with an
//    optional sign and at least one digit ("1e3", "2.5E-2"). An "e" not
//    followed by digits is not part of the number ("2e" is a syntax error, "2*e"
//    is 2 times the constant e). The decimal separator is always ".".
//  - "%k" (k decimal digits) is the value of the k-th argument point, k from 1
//    to the element's argument count; "%0" is the previous result. A "%" with
//    no digits or with k above the argument count is a syntax error.
//  - Constants pi and e; names (constants, functions, word operators) are
//    ASCII letters, digits and "_" starting with a letter or "_", and are
//    case-insensitive ("PI", "Sin", "DIV").
//  - Function arguments are separated by "," or ";" (either, freely mixed).
//  - Blanks, tabs, CR and LF between tokens are skipped; any other byte that
//    starts no token is a syntax error.
//
// Precedence, lowest first (all binary levels left-associative except ^):
//   1. or xor
//   2. and
//   3. = <> < > <= >=          (result 1 or 0)
//   4. + -
//   5. * / div mod
//   6. unary - +               (so -2^2 is -4, and -a*b is (-a)*b)
//   7. ^                       right-associative; its right operand may carry
//                              a sign: 2^-1 is 0.5, 2^3^2 is 512
//   8. numbers, %k, constants, calls, ( ... )
//
// Meanings
//  - a div b, a mod b: integer division and remainder on the operands
//    truncated toward zero; the quotient is truncated toward zero and the
//    remainder takes the sign of a (-7 div 2 = -3, -7 mod 2 = -1,
//    7 mod -2 = 1). A truncated divisor of 0 is a calculation error.
//  - and, or, xor: bitwise on the operands truncated toward zero to 64-bit
//    signed integers; on comparison results (1 and 0) they act as the logical
//    operators. An operand whose truncation does not fit is a calculation error.
//  - log(x) is the natural logarithm, log(b, x) the logarithm of x to base b;
//    lg is base 10, ln natural. atan(x) is arctg(x), atan(y, x) the angle of
//    the point (x, y) in (-pi, pi]. min and max take two or more arguments.
//  - sqr(x) is x*x; sign gives -1, 0 or 1; round rounds to nearest with ties
//    to even (2.5 gives 2); trunc truncates toward zero; frac(x) is x - trunc(x).
//  - ctg is cos/sin, arcctg(x) is pi/2 - arctg(x) (range 0..pi); ch, sh, th,
//    cth and their inverses arcch, arcsh, arcth, arccth are the hyperbolic ones.
//  - Angles are radians; in degree mode cos, sin, tg and ctg take degrees
//    (exact at multiples of 90, so tg(90) is an error and sin(180) is 0) and
//    arccos, arcsin, arctg, arcctg and atan give degrees.
//
// Errors
//  - A syntax error is found while compiling, a calculation error while
//    running: any operation, function, number or argument whose value is not a
//    finite real (division by zero, sqrt or log of a negative, arcsin out of
//    range, overflow, ...) is one. Each carries the 1-based position of the
//    character that starts the failing token (the operator or the function
//    name of a failed calculation); the end of the text counts as position
//    length + 1.
//  - An unknown name, a function without "(", a call with too few or too
//    many arguments (at the function name), "pi()" (at the "(") and the like
//    are syntax errors.
//  - Nesting deeper than kMaxDepth levels (parentheses, call arguments, the
//    right operands of chained ^) is a syntax error at the token that would
//    open the next level. Compiling and running are linear in the text's
//    length, and running never recurses.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace elements::formula {

inline constexpr int kMaxDepth = 256;

enum class ErrorKind : std::int32_t {
  None = -1,
  Syntax = 0,
  Calculation = 1,
};

struct Error {
  ErrorKind kind = ErrorKind::None;
  std::size_t position = 0;  // 1-based
};

enum class OpCode : std::uint8_t {
  Number,    // push number
  Argument,  // push argument index (1-based)
  Previous,  // push the previous result
  Negate,
  Add, Subtract, Multiply, Divide, IntDiv, Modulo, Power,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
  And, Or, Xor,
  Call,  // function `function` on the top `count` values
};

enum class Function : std::uint8_t {
  Cos, Sin, Tg, Ctg, ArcCos, ArcSin, ArcTg, ArcCtg, Atan,
  Ch, Sh, Th, Cth, ArcCh, ArcSh, ArcTh, ArcCth,
  Log, Lg, Ln, Exp, Sqr, Sqrt, Abs, Sign, Round, Frac, Trunc, Min, Max,
};

struct Instruction {
  OpCode code;
  Function function = Function::Cos;
  std::uint32_t count = 0;     // argument index, or the number of call arguments
  double number = 0.0;
  std::size_t position = 0;  // 1-based, for calculation errors
};

struct Program {
  std::vector<Instruction> code;
};

struct Compiled {
  std::shared_ptr<const Program> program;  // null on a syntax error
  Error error;
};

// Compiles text for an element with argCount argument points.
Compiled Compile(const std::string& text, int argCount);

struct Environment {
  // The value of argument point k (1-based, k <= argCount); called when the
  // program reaches a reference to it.
  std::function<double(std::uint32_t k)> argument;
  double previous = 0.0;
  bool degrees = false;
};

struct Result {
  double value = 0.0;
  Error error;  // kind None on success
};

Result Run(const Program& program, const Environment& env);

}  // namespace elements::formula
