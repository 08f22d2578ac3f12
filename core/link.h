#pragma once
// Links between elements and the one dispatch all traffic goes through.
//
// A link names an input operation, the element it belongs to and a 16-bit
// index handed to the operation. Firing is a plain synchronous call: the
// target's whole chain of reactions completes before the firing element goes
// on. While LinksLive is off (schemes being built, or after the main window
// closed) firing does nothing and pulls leave their value NULL.

#include <cstdint>

namespace core {

struct Value;

using Operation = void (*)(void* target, Value& value, std::uint16_t index);

struct Link {
  Operation op = nullptr;
  void* target = nullptr;
  std::uint16_t index = 0;

  explicit operator bool() const { return op != nullptr; }
  friend bool operator==(const Link& a, const Link& b) {
    return a.op == b.op && a.target == b.target && a.index == b.index;
  }
};

// A link to the member operation Method of target, e.g.
//   StepTimer.Tick = To<&Counter::Advance>(StepCounter);
template <auto Method, class T>
Link To(T& target, std::uint16_t index = 0) {
  return Link{[](void* t, Value& v, std::uint16_t i) { (static_cast<T*>(t)->*Method)(v, i); },
              &target, index};
}

// The process-wide switch.
bool LinksLive();
void SetLinksLive(bool live);

// The target receives its own copy of value.
void FireLink(const Link& link, const Value& value);
// The target receives the NULL value.
void FireLinkNull(const Link& link);
// The target receives this very value record (sub-scheme pass-through).
void PassOn(const Link& link, Value& value);

// Data link: the target fills in a NULL value; an empty or inert link leaves
// it NULL.
Value PullValue(const Link& link);

// Ends the current operation by handing value over to output: the dispatch
// fires output with value after the operation has returned. Call it as the
// operation's last step.
void HandOver(Value& value, const Link& output);

}  // namespace core
