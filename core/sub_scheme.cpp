/*
 * Carries values across the border between a parent scheme and a sub-scheme by using one index
 * into the link vectors of two paired elements. Until a builder has set Host and Inner, events are
 * dropped and pulls yield Break, as they do for an index past the end.
 */
#include "core/sub_scheme.h"

namespace core {

// A negative count is taken as 0; converted to a vector size it would be enormous.
SubSchemeInterface::SubSchemeInterface(Settings settings)
    : InLinks(settings.InCount > 0 ? settings.InCount : 0), ValueCount(settings.ValueCount) {}

void SubSchemeInterface::Emit(Value& value, std::uint16_t index) {
  if (Host && index < Host->OutLinks.size()) PassOn(Host->OutLinks[index], value);
}

void SubSchemeInterface::Fetch(Value& value, std::uint16_t index) {
  if (!Host || index >= Host->DataLinks.size() || !Host->DataLinks[index]) {
    value = Value::Break();
    return;
  }
  value = PullValue(Host->DataLinks[index]);
}

SubSchemeHost::SubSchemeHost(Settings settings)
    : ParentControl(settings.ParentControl),
      DeferBuild(settings.DeferBuild),
      OutLinks(settings.OutCount > 0 ? settings.OutCount : 0),
      DataLinks(settings.DataCount > 0 ? settings.DataCount : 0),
      OwnerScheme(settings.OwnerScheme) {}

SubSchemeHost::~SubSchemeHost() {
  // The sub-scheme goes first, its elements in reverse creation order.
  scheme_.reset();
}

void SubSchemeHost::Input(Value& value, std::uint16_t index) {
  if (Inner && index < Inner->InLinks.size()) PassOn(Inner->InLinks[index], value);
}

void SubSchemeHost::SetBuilder(SchemeBuilder builder) {
  Builder = builder;
  if (!DeferBuild) Build();
}

void SubSchemeHost::Build() {
  // Inner marks the sub-scheme as built. It is assigned after Builder returns, so Input is dropped
  // during construction.
  if (Inner || !Builder) return;
  Inner = Builder(*this);
}

void SubSchemeHost::Adopt(std::unique_ptr<SchemeBase> scheme) { scheme_ = std::move(scheme); }

}  // namespace core
