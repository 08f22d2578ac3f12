#include "core/link.h"

#include "core/value.h"

namespace core {

namespace {
bool gLinksLive = false;

// Runs link with value, then every output handed over along the way, in a
// loop: a chain of hand-overs does not grow the stack.
void Dispatch(Link link, Value& value) {
  while (link && gLinksLive) {
    value.handOver = {};
    link.op(link.target, value, link.index);
    link = value.handOver;
    value.handOver = {};
  }
}
}  // namespace

bool LinksLive() { return gLinksLive; }
void SetLinksLive(bool live) { gLinksLive = live; }

void FireLink(const Link& link, const Value& value) {
  if (!link || !gLinksLive) return;
  Value copy = value;
  Dispatch(link, copy);
}

void FireLinkNull(const Link& link) {
  if (!link || !gLinksLive) return;
  Value null;
  Dispatch(link, null);
}

void PassOn(const Link& link, Value& value) {
  if (!link || !gLinksLive) return;
  Link pending = value.handOver;  // the caller's own hand-over must survive
  Dispatch(link, value);
  value.handOver = pending;
}

Value PullValue(const Link& link) {
  Value result;
  if (link && gLinksLive) link.op(link.target, result, link.index);
  result.handOver = {};
  return result;
}

void HandOver(Value& value, const Link& output) { value.handOver = output; }

}  // namespace core
