#include "modemswitch/about_scheme.h"

namespace modemswitch {

using core::To;

AboutScheme::AboutScheme(core::Element* parentControl, core::SchemeBase* owner)
    : AboutForm(parentControl,
                {.Visual = {.Left = 35, .Top = 105, .Width = 808, .Height = 625, .Color = platform::kButtonFace,
                            .Font = SansSerif8(), .Visible = false, .Enabled = true, .Edge = 1, .EdgeStyle = 0},
                 .Caption = core::Text("О программе"),  // a Cyrillic О
                 .BorderStyle = 2,
                 // No icon of this name is built in: the window takes the main window's.
                 .Icon = "ABOUT"}),
      DescriptionLabel(AboutForm,
                       {.Visual = {.Left = 20, .Top = 10, .Width = 728, .Height = 73, .Color = platform::kButtonFace,
                                   .Font = ArialBold(12), .Edge = 1},
                        .Caption = core::Text(
                            "Программа включения выключения исполнительного устройства \r\n"
                            "с использованием в качестве устройства сопряжения \r\n"
                            "аналогового модема. \r\n\r\n\r\n\r\n")}),
      ReferenceLabel(AboutForm,
                     {.Visual = {.Left = 15, .Top = 505, .Width = 717, .Height = 83, .Color = platform::kButtonFace,
                                 .Font = ArialBold(10), .Edge = 1},
                      .Caption = core::Text(
                          "Более подробно о настройке программы и вариантах её применения изложено в \r\n"
                          "журнале \"Волнар\".\r\n\r\n")}),
      PicturePanelHost({.ParentControl = &AboutForm, .OwnerScheme = this}) {
  OwnerScheme = owner;
  Interface = &AboutInterface;
  AboutInterface.InLinks[0] = To<&core::Hub::In>(ShowFan);
  ShowFan.Out[1] = To<&elements::MainForm::SetVisible>(AboutForm);
  PicturePanelHost.SetBuilder(&core::BuildSubScheme<PicturePanelScheme>);
  MainControl = &AboutForm;
}

PicturePanelScheme::PicturePanelScheme(core::Element* parentControl, core::SchemeBase* owner)
    : PicturePanel(*parentControl, {.Visual = {.Left = 10, .Top = 65, .Width = 771, .Height = 435,
                                               .Color = platform::kButtonFace},
                                    .Caption = "",
                                    .BevelOuter = 0,
                                    .BevelInner = 2,
                                    .BevelWidth = 1,
                                    .BorderWidth = 1,
                                    .FrameStyle = 0}),
      DiagramImage(PicturePanel, {.Visual = {.Left = 35, .Top = 10, .Width = 710, .Height = 410,
                                             .Color = platform::kButtonFace, .Edge = 1},
                                  .Picture = "BITMAP0",
                                  .DrawMode = elements::Image::Mode::Stretch,
                                  .SmoothStretch = true,
                                  .AutoSize = false}) {
  OwnerScheme = owner;
  Interface = &PanelInterface;
  MainControl = &PicturePanel;
}

}  // namespace modemswitch
