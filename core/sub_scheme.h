#pragma once
// Sub-schemes. A sub-scheme is a container class of its own, derived from
// SchemeBase. In its parent it is represented by a SubSchemeHost; inside, its
// first element (after the window or panel of a visual sub-scheme) is a
// SubSchemeInterface. The parent's links reach the sub-scheme only through
// the host, the sub-scheme's elements reach the outside only through the
// interface:
//  - a link into the host with index i (Input) fires the interface's input
//    point i with the very same value record;
//  - Emit with index j fires the host's output point j with the same record;
//  - Fetch with index k pulls through the host's data point k, and yields
//    Break when that data point is unlinked.

#include <memory>
#include <vector>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace core {

class SubSchemeInterface;
class SubSchemeHost;

class SchemeBase {
 public:
  SchemeBase() = default;
  SchemeBase(const SchemeBase&) = delete;
  SchemeBase& operator=(const SchemeBase&) = delete;
  virtual ~SchemeBase() = default;

  Element* MainControl = nullptr;       // window or panel of a visual sub-scheme
  SubSchemeInterface* Interface = nullptr;
  SchemeBase* OwnerScheme = nullptr;    // the parent container
};

class SubSchemeInterface : public Element {
 public:
  struct Settings {
    int InCount = 0;
    int ValueCount = 0;  // value-out points; nothing in this system reads them
  };
  explicit SubSchemeInterface(Settings settings);

  void Emit(Value& value, std::uint16_t index);
  void Fetch(Value& value, std::uint16_t index);

  std::vector<Link> InLinks;  // fired by the host's Input
  const int ValueCount;
  SubSchemeHost* Host = nullptr;
};

// Constructs a sub-scheme container for host, wires the container, its
// interface and the host to each other and returns the interface.
using SchemeBuilder = SubSchemeInterface* (*)(SubSchemeHost& host);

class SubSchemeHost : public Element {
 public:
  struct Settings {
    int InCount = 0;
    int OutCount = 0;
    int DataCount = 0;
    Element* ParentControl = nullptr;  // where the sub-scheme's controls go
    SchemeBase* OwnerScheme = nullptr;
    bool DeferBuild = false;
  };
  explicit SubSchemeHost(Settings settings);
  ~SubSchemeHost() override;

  // Input point i of the sub-scheme.
  void Input(Value& value, std::uint16_t index);

  // Assigned as the last step of the parent's construction; with DeferBuild
  // off this builds the sub-scheme at once.
  void SetBuilder(SchemeBuilder builder);
  // Builds a deferred sub-scheme (no effect when built already).
  void Build();

  // Takes ownership of the built container; called by SchemeBuilder.
  void Adopt(std::unique_ptr<SchemeBase> scheme);
  SchemeBase* Scheme() const { return scheme_.get(); }

  SubSchemeInterface* Inner = nullptr;
  SchemeBuilder Builder = nullptr;
  Element* const ParentControl;
  const bool DeferBuild;
  std::vector<Link> OutLinks;
  std::vector<Link> DataLinks;
  SchemeBase* const OwnerScheme;

 private:
  std::unique_ptr<SchemeBase> scheme_;
};

// The usual Build function of a sub-scheme class S, whose constructor takes
// (Element* parentControl, SchemeBase* owner) and sets Interface.
template <class S>
SubSchemeInterface* BuildSubScheme(SubSchemeHost& host) {
  auto scheme = std::make_unique<S>(host.ParentControl, host.OwnerScheme);
  SubSchemeInterface* itf = scheme->Interface;
  itf->Host = &host;
  host.Adopt(std::move(scheme));
  return itf;
}

}  // namespace core
