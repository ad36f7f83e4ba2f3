#pragma once
// The application object of the host: its main form and its handler of uncaught errors.
// Shared by host and add-in, like the action classes. Main thread only.

#include "uExport.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

namespace vcl {

class VCL_API TApplication {
public:
    /// The host's main window; owner of the actions add-ins create. May be none (headless).
    QWidget* MainForm() const { return FMainForm; }
    void SetMainForm(QWidget* form) { FMainForm = form; }

    /// The object that owns menu items created for the host's menus.
    QObject* Owner() const;

    using TExceptionHandler = std::function<void(std::exception_ptr)>;
    /// Reports an error that reached the event loop; the silent abort shows nothing.
    void HandleException(std::exception_ptr error);
    void SetOnException(TExceptionHandler handler) { FOnException = std::move(handler); }

private:
    QPointer<QWidget> FMainForm;
    TExceptionHandler FOnException;
};

/// The one application object of the process.
VCL_API TApplication& Application();

} // namespace vcl
