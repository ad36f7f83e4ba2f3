#include "uFrmSelectDir.h"

#include "ui_uFrmSelectDir.h"

#include "uAnchors.h"

#include "platform/uDialogs.h"
#include "platform/uFilePaths.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace lokset {

TFrmSelectDir::TFrmSelectDir(QWidget* owner)
    : QDialog(owner), FUi(std::make_unique<Ui::TFrmSelectDir>())
{
    FUi->setupUi(this);
    // A fixed dialog with only the close box, centred on the screen (Qt's place for a dialog
    // without an owner).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    Label1 = FUi->Label1;
    edDirectory = FUi->edDirectory;
    btnBrowse = FUi->btnBrowse;
    btnOK = FUi->btnOK;
    btnCancel = FUi->btnCancel;
    // Nothing lies to its right.
    GrowToText(Label1);
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
}

TFrmSelectDir::~TFrmSelectDir() = default;

std::string TFrmSelectDir::Directory() const
{
    return edDirectory->text().toStdString();
}

void TFrmSelectDir::SetDirectory(const std::string& directory)
{
    edDirectory->setText(QString::fromStdString(directory));
}

void TFrmSelectDir::btnBrowseClick()
{
    std::string directory = Directory();
    if (directory.empty())
        directory = platform::GetCurrentDir();
    if (BrowseDirectory(directory, nullptr))
        SetDirectory(directory);
}

bool BrowseDirectory(std::string& directory, QWidget* owner)
{
    // No process error mode to set here: nothing prompts for a missing disk on this platform.
    QWidget* window = owner ? owner->window() : nullptr;
    if (!window)
        window = QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    return ShellBrowseFolder(SSelectADirectory, "", directory, window);
}

bool ShellBrowseFolder(const std::string& title, const std::string& root, std::string& directory,
                       QWidget* owner)
{
    return platform::BrowseFolder(title, root, directory, owner);
}

} // namespace lokset
