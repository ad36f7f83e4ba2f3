#include "uNTAServices.h"

#include "platform/uActions.h"
#include "platform/uSysUtils.h"

#include <QMenuBar>

namespace workbench {

TNTAServices::TNTAServices(vcl::TActionList* actions, vcl::TImageList* images, QMenuBar* menuBar)
    : FActions(actions), FImages(images), FMenuBar(menuBar)
{
}

vcl::TActionList* TNTAServices::GetActionList()
{
    return FActions;
}

QMenuBar* TNTAServices::GetMainMenu()
{
    return FMenuBar;
}

int32_t TNTAServices::AddMasked(const QImage& bitmap, uint32_t maskColor, const std::string& name)
{
    if (!FActions)
        throw platform::Exception("The workbench has no image list any more");
    const int32_t index = FImages->AddMasked(bitmap, maskColor);
    FNames[name] = index;
    return index;
}

int32_t TNTAServices::ImageIndex(const std::string& name) const
{
    auto it = FNames.find(name);
    return it == FNames.end() ? -1 : it->second;
}

} // namespace workbench
