/*
 * Builds the dialogs that ask for a search text, a replacement or a line number. One constructor
 * makes two forms from the same fields: Find, whose OK accepts and closes, and Replace, whose
 * buttons call the owner's handlers and leave the dialog open. Texts pass through BufferToDisplay
 * into a field and through DisplayToBuffer out of it, so callers deal in buffer bytes. The
 * handlers come through SetSteps after construction; until then a press on a Replace button does
 * nothing.
 */
#include "uSearchDialogs.h"

#include "uEditorWidget.h"
#include "uFormDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace workbench {

namespace {

QLineEdit* TextField(QWidget* parent, const char* name, const std::string& bytes)
{
    auto* edit = new QLineEdit(BufferToDisplay(bytes), parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(280);
    return edit;
}

QCheckBox* Option(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

} // namespace

// The edReplace, btnReplace and btnReplaceAll pointers stay null in the Find form, and later code
// tests them to tell the forms apart.
TFrmFindText::TFrmFindText(const TSearchRequest& request, bool replacing, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(replacing ? "FrmReplaceText" : "FrmFindText");
    setWindowTitle(replacing ? "Replace Text" : "Find Text");
    edFind = TextField(this, "edFind", request.Pattern);
    edFind->selectAll();
    auto* form = new QFormLayout;
    form->addRow("&Text to find:", edFind);
    if (replacing) {
        edReplace = TextField(this, "edReplace", request.Replacement);
        form->addRow("&Replace with:", edReplace);
    }

    cbCaseSensitive = Option(this, "cbCaseSensitive", "&Case sensitive", request.Options.MatchCase);
    cbWholeWords = Option(this, "cbWholeWords", "&Whole words only", request.Options.WholeWords);
    auto* options = new QGroupBox("Options", this);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(cbCaseSensitive);
    optionsLayout->addWidget(cbWholeWords);
    // Radio buttons with the same parent exclude each other, so checking one is enough; the layout
    // below moves both into the group box together.
    rbForward = new QRadioButton("&Forward", this);
    rbForward->setObjectName("rbForward");
    rbBackward = new QRadioButton("&Backward", this);
    rbBackward->setObjectName("rbBackward");
    (request.Backward ? rbBackward : rbForward)->setChecked(true);
    auto* direction = new QGroupBox("Direction", this);
    auto* directionLayout = new QVBoxLayout(direction);
    directionLayout->addWidget(rbForward);
    directionLayout->addWidget(rbBackward);
    auto* groups = new QHBoxLayout;
    groups->addWidget(options);
    groups->addWidget(direction);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");

    auto* buttons = new QDialogButtonBox(this);
    // An action-role button emits neither accepted nor rejected, which is what keeps the Replace
    // form open after a press.
    btnOK =
        buttons->addButton(replacing ? "&Find Next" : "OK",
                           replacing ? QDialogButtonBox::ActionRole : QDialogButtonBox::AcceptRole);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    if (replacing) {
        // The member is read at each click, so handlers may be set or changed later; calling an
        // empty std::function would throw, hence the test.
        connect(btnOK, &QPushButton::clicked, this, [this] {
            if (FOnFindNext)
                FOnFindNext();
        });
        btnReplace = buttons->addButton("R&eplace", QDialogButtonBox::ActionRole);
        btnReplace->setObjectName("btnReplace");
        btnReplaceAll = buttons->addButton("Replace &All", QDialogButtonBox::ActionRole);
        btnReplaceAll->setObjectName("btnReplaceAll");
        connect(btnReplace, &QPushButton::clicked, this, [this] {
            if (FOnReplace)
                FOnReplace();
        });
        connect(btnReplaceAll, &QPushButton::clicked, this, [this] {
            if (FOnReplaceAll)
                FOnReplaceAll();
        });
    }
    QPushButton* cancel =
        buttons->addButton(replacing ? "Close" : "Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to look for: nothing to press but Cancel.
    auto enable = [this] {
        const bool any = !edFind->text().isEmpty();
        btnOK->setEnabled(any);
        // Both replace buttons are made together, so one test covers the two.
        if (btnReplace) {
            btnReplace->setEnabled(any);
            btnReplaceAll->setEnabled(any);
        }
    };
    connect(edFind, &QLineEdit::textChanged, this, enable);
    // The field was filled before the connection, so the first state has to be set by hand.
    enable();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addWidget(lblStatus);
    layout->addWidget(buttons);
}

// In the Find form the replacement stays empty.
TSearchRequest TFrmFindText::Request() const
{
    TSearchRequest request;
    request.Pattern = DisplayToBuffer(edFind->text());
    if (edReplace)
        request.Replacement = DisplayToBuffer(edReplace->text());
    // Filled by position: two bools swapped here would still compile.
    request.Options = {cbCaseSensitive->isChecked(), cbWholeWords->isChecked()};
    request.Backward = rbBackward->isChecked();
    return request;
}

// Replaces all three handlers at once; whatever they capture must outlive the last possible click.
void TFrmFindText::SetSteps(std::function<void()> findNext, std::function<void()> replace,
                            std::function<void()> replaceAll)
{
    FOnFindNext = std::move(findNext);
    FOnReplace = std::move(replace);
    FOnReplaceAll = std::move(replaceAll);
}

void TFrmFindText::ShowStatus(const QString& text)
{
    lblStatus->setText(text);
}

TFrmGoToLine::TFrmGoToLine(int current, int lines, QWidget* parent) : QDialog(parent)
{
    setObjectName("FrmGoToLine");
    setWindowTitle("Go to Line Number");
    seLine = new QSpinBox(this);
    seLine->setObjectName("seLine");
    seLine->setRange(1, std::max(1, lines));
    seLine->setValue(current);
    seLine->selectAll();
    auto* form = new QFormLayout;
    form->addRow(QString("&Enter new line number (1-%1):").arg(std::max(1, lines)), seLine);
    LayOutFormDialog(*this, form);
}

int TFrmGoToLine::Line() const
{
    return seLine->value();
}

} // namespace workbench
