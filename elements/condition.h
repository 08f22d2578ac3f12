#pragma once
// Condition: compares two operands and branches.
//
// Check keeps a copy of the arrived value, pulls LeftOperand (default
// LeftDefault) and then RightOperand (default RightDefault) with PullValue,
// and compares them by the kind of the left operand:
//  - NULL: true only if the right operand is NULL too, whatever Relation is;
//  - Integer: the right operand as an integer, signed comparison;
//  - String: the right operand as text; "=" and "<>" compare the bytes
//    exactly, the orderings compare byte by byte (unsigned) with the ASCII
//    letters a..z taken as A..Z, a proper prefix ordering first;
//  - Real: the right operand as a real;
//  - any other kind: false.
// The kept copy is then handed over to Holds or Fails. A Relation outside
// 0..5 never holds.

#include <cstdint>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace elements {

class Condition : public core::Element {
 public:
  enum RelationKind : int { Equal = 0, Less = 1, Greater = 2, LessOrEqual = 3, GreaterOrEqual = 4, NotEqual = 5 };

  struct Settings {
    int Relation = Equal;
    core::Value LeftDefault;   // NULL: not set
    core::Value RightDefault;  // NULL: not set
  };
  Condition() : Condition(Settings{}) {}
  explicit Condition(Settings s) : settings(std::move(s)) {}

  void Check(core::Value& value, std::uint16_t index);

  // The comparison on its own, for the operands as pulled.
  static bool Compare(int relation, const core::Value& left, const core::Value& right);

  Settings settings;
  core::Link LeftOperand;   // data point
  core::Link RightOperand;  // data point
  core::Link Holds;
  core::Link Fails;
};

}  // namespace elements
