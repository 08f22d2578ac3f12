/*
 * Decides between two output links by comparing two pulled values. The left operand's kind selects
 * the comparison and the right operand is converted to it, so swapping the operands can change the
 * answer.
 */
#include "elements/condition.h"

#include <string>

#include "core/pull.h"

namespace elements {

namespace {

// -1, 0 or 1 by the three-way result; the relation picks what holds.
bool OrderHolds(int relation, int order) {
  switch (relation) {
    case Condition::Equal: return order == 0;
    case Condition::Less: return order < 0;
    case Condition::Greater: return order > 0;
    case Condition::LessOrEqual: return order <= 0;
    case Condition::GreaterOrEqual: return order >= 0;
    case Condition::NotEqual: return order != 0;
    default: return false;
  }
}

unsigned char AsciiUpper(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 0x20) : b;
}

// Returns -1, 0 or 1. "ab" against "ABC" agrees over two bytes, then the shorter text gives -1.
// Texts differing in ASCII case alone give 0, so "abc" <= "ABC" holds although "=" does not.
int CompareTextIgnoringAsciiCase(const std::string& a, const std::string& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = AsciiUpper(a[i]);
    unsigned char y = AsciiUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Applies the operator directly instead of a three-way order, so that a NaN operand satisfies
// NotEqual and no other relation.
template <class T>
bool CompareNumbers(int relation, T a, T b) {
  switch (relation) {
    case Condition::Equal: return a == b;
    case Condition::Less: return a < b;
    case Condition::Greater: return a > b;
    case Condition::LessOrEqual: return a <= b;
    case Condition::GreaterOrEqual: return a >= b;
    case Condition::NotEqual: return a != b;
    default: return false;
  }
}

}  // namespace

bool Condition::Compare(int relation, const core::Value& left, const core::Value& right) {
  switch (left.kind) {
    case core::ValueKind::Null:
      return right.IsNull();
    case core::ValueKind::Integer:
      // The right side is rounded first: Integer 2 equals Real 2.5, which converts to 2.
      return CompareNumbers(relation, left.integer, core::ValueToInteger(right));
    case core::ValueKind::Real:
      return CompareNumbers(relation, left.real, core::ValueToReal(right));
    case core::ValueKind::String: {
      std::string r = core::ValueToString(right);
      if (relation == Equal) return left.text == r;
      if (relation == NotEqual) return left.text != r;
      return OrderHolds(relation, CompareTextIgnoringAsciiCase(left.text, r));
    }
    default:
      return false;
  }
}

void Condition::Check(core::Value& value, std::uint16_t) {
  // A pull may consume the arrived value, so the outputs need this copy. With nothing linked or
  // set, the left operand takes the value and the right gets NULL.
  core::Value kept = value;
  core::Value left = core::PullValue(value, LeftOperand, settings.LeftDefault);
  core::Value right = core::PullValue(value, RightOperand, settings.RightDefault);
  bool holds = Compare(settings.Relation, left, right);
  value = std::move(kept);
  core::HandOver(value, holds ? Holds : Fails);
}

}  // namespace elements
