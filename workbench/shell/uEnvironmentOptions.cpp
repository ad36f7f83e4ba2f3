/*
 * Fills a form from three of the core's options when constructed and copies the fields back only
 * when Read is called; OK and Cancel do no more than close the dialog as accepted or rejected, so
 * the caller decides from that result whether to call Read.
 */
#include "uEnvironmentOptions.h"

#include "workbench/core/uWorkbenchCore.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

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
    // The range goes in before the value because a new spin box stops at 99: a margin of 120 set
    // first would become 99. A stored margin outside 1 to 1024 is shown clamped, and Read then
    // returns the clamped value.
    seRightMargin->setRange(1, 1024);
    seRightMargin->setValue(options.RightMargin);

    auto* form = new QFormLayout;
    form->addRow("&Library path:", edLibraryPath);
    form->addRow("&Browsing path:", edBrowsingPath);
    form->addRow("&Right margin:", seRightMargin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TFrmEnvironmentOptions::Read(TCoreOptions& options) const
{
    options.LibraryPath = edLibraryPath->text().toStdString();
    options.BrowsingPath = edBrowsingPath->text().toStdString();
    options.RightMargin = seRightMargin->value();
}

} // namespace workbench
