#include "uFormSize.h"

#include "platform/uRegistry.h"
#include "platform/uSettings.h"

#include <QMetaObject>
#include <QVariant>
#include <QWindow>

#include <exception>

namespace lokset {

namespace {

using platform::KEY_READ;
using platform::KEY_WRITE;
using platform::TRegistry;

const char* const cFrameProperty = "tessalyFrameExtra";
const char* const cClassProperty = "tessalyFormClass";

std::string RunTimeClassName(const QWidget& form)
{
    const std::string name = form.metaObject()->className();
    const size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// What the frame adds to the client size, as the platform reports it now.
QSize CurrentFrame(const QWidget& form)
{
    if (form.isVisible())
        return form.frameGeometry().size() - form.size();
    if (const QWindow* window = form.windowHandle()) {
        const QMargins m = window->frameMargins();
        return {m.left() + m.right(), m.top() + m.bottom()};
    }
    return {0, 0};
}

// Saving converts with the frame that loading used, so that a size read back is the size that
// was saved. Where the window manager frames a window only after it is shown (X11), that frame
// is unknown at load time: the stored size is then the client size, and it never creeps.
QSize FrameOf(const QWidget& form)
{
    const QVariant used = form.property(cFrameProperty);
    return used.isValid() ? used.toSize() : CurrentFrame(form);
}

} // namespace

std::string FormClassName(const QWidget& form)
{
    const QVariant used = form.property(cClassProperty);
    return used.isValid() ? used.toString().toStdString() : RunTimeClassName(form);
}

void LoadFormSize(QWidget& form)
{
    LoadFormSize(form, RunTimeClassName(form));
}

void LoadFormSize(QWidget& form, const std::string& className)
{
    form.setProperty(cClassProperty, QString::fromStdString(className));
    // Platforms that know the frame of a window before it is shown report it once the native
    // window exists.
    (void)form.winId();
    const QSize frame = CurrentFrame(form);
    form.setProperty(cFrameProperty, frame);

    TRegistry reg(KEY_READ);
    if (!reg.OpenKey(platform::cLoksetKey, false))
        return;
    QSize outer = form.size() + frame;
    if (reg.ValueExists(className + "-Width"))
        outer.setWidth(reg.ReadInteger(className + "-Width"));
    if (reg.ValueExists(className + "-Height"))
        outer.setHeight(reg.ReadInteger(className + "-Height"));
    form.resize(outer - frame);
}

bool SaveFormSize(const QWidget& form) noexcept
{
    try {
        TRegistry reg(KEY_READ | KEY_WRITE);
        if (!reg.OpenKey(platform::cLoksetKey, true))
            return false;
        const QSize outer = form.size() + FrameOf(form);
        const std::string name = FormClassName(form);
        reg.WriteInteger(name + "-Width", outer.width());
        reg.WriteInteger(name + "-Height", outer.height());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace lokset
