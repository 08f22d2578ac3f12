#pragma once
// The common base of every element kind: something a scheme owns and
// destroys. The model itself needs nothing more of an element.

namespace core {

class Element {
 public:
  Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  virtual ~Element() = default;
};

}  // namespace core
