/*
 * Hands out the action list and menu bar through guarded pointers, so callers get null once either
 * is destroyed. AddMasked throws once the action list is gone instead of touching the image list,
 * which is held by a plain pointer.
 */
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

int32_t TNTAServices::AddMasked(const QImage& bitmap, uint32_t maskColor, const std::string&)
{
    if (!FActions)
        throw platform::Exception("The workbench has no image list any more");
    return FImages->AddMasked(bitmap, maskColor);
}

} // namespace workbench
