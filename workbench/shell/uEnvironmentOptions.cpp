#include "uEnvironmentOptions.h"

#include "uFormDialog.h"

#include "workbench/core/uWorkbenchCore.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

namespace workbench {

TFrmEnvironmentOptions::TFrmEnvironmentOptions(const TCoreOptions& options, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("FrmEnvironmentOptions");
    setWindowTitle("Environment Options");
    edLibraryPath = new QLineEdit(QString::fromStdString(options.LibraryPath), this);
    edLibraryPath->setObjectName("edLibraryPath");
    edLibraryPath->setMinimumWidth(420);
    edBrowsingPath = new QLineEdit(QString::fromStdString(options.BrowsingPath), this);
    edBrowsingPath->setObjectName("edBrowsingPath");
    seRightMargin = new QSpinBox(this);
    seRightMargin->setObjectName("seRightMargin");
    seRightMargin->setRange(1, 1024);
    seRightMargin->setValue(options.RightMargin);

    auto* form = new QFormLayout;
    form->addRow("&Library path:", edLibraryPath);
    form->addRow("&Browsing path:", edBrowsingPath);
    form->addRow("&Right margin:", seRightMargin);
    LayOutFormDialog(*this, form);
}

void TFrmEnvironmentOptions::Read(TCoreOptions& options) const
{
    options.LibraryPath = edLibraryPath->text().toStdString();
    options.BrowsingPath = edBrowsingPath->text().toStdString();
    options.RightMargin = seRightMargin->value();
}

} // namespace workbench
