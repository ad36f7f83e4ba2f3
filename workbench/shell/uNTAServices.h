#pragma once
// The service that hands out the host's widgets: its action list with the image list behind it,
// and its main menu. Main thread only.

#include "ota/uOpenTools.h"

#include <QPointer>

#include <string>

class QMenuBar;

namespace vcl {
class TImageList;
}

namespace workbench {

class TNTAServices : public ota::TInterfacedObject<ota::INTAServices> {
public:
    /// All borrowed; the action list and the menu bar may go away before this object does.
    TNTAServices(vcl::TActionList* actions, vcl::TImageList* images, QMenuBar* menuBar);

    vcl::TActionList* GetActionList() override;
    QMenuBar* GetMainMenu() override;
    int32_t AddMasked(const QImage& bitmap, uint32_t maskColor, const std::string& name) override;

private:
    QPointer<vcl::TActionList> FActions;
    vcl::TImageList* FImages;
    QPointer<QMenuBar> FMenuBar;
};

} // namespace workbench
