/*
 * Builds a modal warning box, waits for the user's choice and turns the button clicked into a
 * TDiskChangeAnswer.
 */
#include "uDiskChangeBox.h"

#include "uMainWindowParts.h"

#include <QMessageBox>
#include <QPushButton>

namespace workbench {

TDiskChangeAnswer AskDiskChange(QWidget* parent, const std::string& caption,
                                const std::string& path)
{
    QMessageBox box(parent);
    box.setObjectName("DiskChangeBox");
    box.setWindowTitle(QString::fromStdString(caption));
    box.setIcon(QMessageBox::Warning);
    box.setText(FileTitle(path) +
                " has changed on disk. Reload it and lose your changes, or keep yours?");
    box.setInformativeText(QString::fromStdString(path));
    // The box owns both buttons; the pointers serve to compare with clickedButton() while it
    // lives.
    QPushButton* reload = box.addButton("Reload", QMessageBox::DestructiveRole);
    reload->setObjectName("ReloadButton");
    QPushButton* keep = box.addButton("Keep mine", QMessageBox::RejectRole);
    keep->setObjectName("KeepMineButton");
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    // Runs a nested event loop, so timers and other events are still handled while the question is
    // open.
    box.exec();
    // Only a click on Reload discards the changes; every other outcome counts as keeping them.
    return box.clickedButton() == reload ? TDiskChangeAnswer::daReload
                                         : TDiskChangeAnswer::daKeepMine;
}

} // namespace workbench
