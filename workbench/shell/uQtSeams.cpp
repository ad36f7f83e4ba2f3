/*
 * Answers the platform layer's requests for user interaction with Qt. Constructing TQtSeams swaps
 * in five handlers and keeps the ones they displace; destroying it hands those back, so nested
 * instances must end in the reverse order of their creation. Two of the handlers are the free
 * functions here, which translate flags and paths for Qt dialogs and the results back.
 */
#include "uQtSeams.h"

#include "platform/uForms.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace workbench {

int QtMessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    QMessageBox box(vcl::Application().MainForm());
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    // The flags pack two choices into one byte: the high four bits pick the icon, the low four the
    // buttons. 0x24, for example, splits into 0x20 and 0x04. An unknown icon value shows none, and
    // an unknown button value falls back to OK alone.
    switch (flags & 0xF0) {
    case platform::MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case platform::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case platform::MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case platform::MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (flags & 0x0F) {
    case platform::MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case platform::MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case platform::MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return platform::IDYES;
    case QMessageBox::No: return platform::IDNO;
    case QMessageBox::Cancel: return platform::IDCANCEL;
    case QMessageBox::Ok: return platform::IDOK;
    // Closing the box with the window's close button.
    default: return (flags & 0x0F) == platform::MB_OK ? platform::IDOK : platform::IDCANCEL;
    }
}

// `directory` is both input and output: it names the preselected entry and is overwritten only
// when a folder is accepted, so cancelling leaves the caller's value.
bool QtBrowseFolder(const std::string& title, const std::string& root, std::string& directory,
                    QWidget* owner)
{
    QFileDialog dialog(owner, QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (!root.empty())
        dialog.setDirectory(QString::fromStdString(root));
    // The root must be set by now, since a relative name is resolved against the dialog's
    // directory: root /src and directory lib preselect /src/lib.
    if (!directory.empty()) {
        // An absolute name opens its folder with the entry selected.
        const QString start =
            QDir(dialog.directory()).absoluteFilePath(QString::fromStdString(directory));
        dialog.selectFile(QDir::cleanPath(start));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    directory = QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
    return true;
}

TQtSeams::TQtSeams()
{
    FMessageBox = platform::SetMessageBoxHandler(QtMessageBox);
    FClipboard = platform::SetClipboardHandler([](const std::string& text) {
        QGuiApplication::clipboard()->setText(
            QString::fromLatin1(text.data(), qsizetype(text.size())));
    });
    FCursor = platform::SetCursorHandler([](platform::TCursor cursor) {
        if (cursor == platform::crHourGlass) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            // Each hourglass request pushes one more override cursor, so a single pop may not be
            // enough: after two requests this loop pops twice to bring the normal cursor back.
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
        }
    });
    // Pending events run inside the caller's call, so slots and timers may fire before it returns.
    FProcessMessages =
        platform::SetProcessMessagesHandler([] { QCoreApplication::processEvents(); });
    FBrowseFolder = platform::SetBrowseFolderHandler(QtBrowseFolder);
}

TQtSeams::~TQtSeams()
{
    platform::SetMessageBoxHandler(std::move(FMessageBox));
    platform::SetClipboardHandler(std::move(FClipboard));
    platform::SetCursorHandler(std::move(FCursor));
    platform::SetProcessMessagesHandler(std::move(FProcessMessages));
    platform::SetBrowseFolderHandler(std::move(FBrowseFolder));
}

} // namespace workbench
