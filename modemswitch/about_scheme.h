#pragma once
// The About window: what the program does, where to read more, and the
// wiring diagram in a framed panel. Built hidden; Show makes it visible;
// closing it only hides it.
//
// Points: input 0 Show.

#include "core/hub.h"
#include "core/sub_scheme.h"
#include "elements/image.h"
#include "elements/label.h"
#include "elements/main_form.h"
#include "elements/panel.h"
#include "modemswitch/styles.h"

namespace modemswitch {

class AboutScheme : public core::SchemeBase {
 public:
  AboutScheme(core::Element* parentControl, core::SchemeBase* owner);

  elements::MainForm AboutForm;
  core::SubSchemeInterface AboutInterface{{.InCount = 1, .ValueCount = 0}};
  core::Hub ShowFan{{.InCount = 1, .OutCount = 3}};
  elements::Label DescriptionLabel;
  elements::Label ReferenceLabel;
  core::SubSchemeHost PicturePanelHost;
};

// The framed picture inside the About window; no points.
class PicturePanelScheme : public core::SchemeBase {
 public:
  PicturePanelScheme(core::Element* parentControl, core::SchemeBase* owner);

  elements::Panel PicturePanel;
  core::SubSchemeInterface PanelInterface{{.InCount = 0, .ValueCount = 0}};
  elements::Image DiagramImage;
};

}  // namespace modemswitch
