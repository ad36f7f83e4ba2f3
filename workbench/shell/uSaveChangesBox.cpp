/*
 * Asks one modal question about a batch of files and maps the button that ended it to a
 * TCloseAnswer; saving or dropping the files is left to the caller.
 */
#include "uSaveChangesBox.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace workbench {

TCloseAnswer AskSaveChangesToFiles(QWidget* parent, const std::string& caption,
                                   const std::vector<std::string>& files)
{
    QMessageBox box(parent);
    box.setObjectName("SaveChangesBox");
    box.setWindowTitle(QString::fromStdString(caption));
    box.setIcon(QMessageBox::Question);
    box.setText("Save changes to these files?");
    QStringList names;
    // The folder is cut off: /work/a/Main.pas is listed as Main.pas.
    for (const std::string& file : files)
        names.push_back(QFileInfo(QString::fromStdString(file)).fileName());
    box.setInformativeText(names.join('\n'));
    box.setStandardButtons(QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::SaveAll);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::SaveAll: return TCloseAnswer::caYes;
    case QMessageBox::Discard: return TCloseAnswer::caNo;
    // Cancel and any other result leave the files' fate undecided.
    default: return TCloseAnswer::caCancel;
    }
}

} // namespace workbench
