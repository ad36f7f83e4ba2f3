#include "uFrmConfigure.h"

#include "ui_uFrmConfigure.h"

#include "uAnchors.h"

#include "platform/uSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace lokset {

namespace {

// In one pass: a replacement in place would move the rest of a long text at every hit.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out += with;
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

} // namespace

TFrmConfigure::TFrmConfigure(QWidget* owner)
    : QDialog(owner), FUi(std::make_unique<Ui::TFrmConfigure>())
{
    FUi->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    lblTitle = FUi->lblTitle;
    lblHelp = FUi->lblHelp;
    edExtensions = FUi->edExtensions;
    // The edit's own limit would cut a longer stored list, and OK would save it cut.
    edExtensions->setMaxLength(std::numeric_limits<int>::max());
    btnOK = FUi->btnOK;
    btnCancel = FUi->btnCancel;
    FitLabelsToFont();
}

// The design was measured in its own font. Where the font here is wider, the labels grow to their
// text, as auto-sized labels do, and the dialog widens with them (still of fixed size): the edit
// stretches and the buttons keep their place at the right edge.
void TFrmConfigure::FitLabelsToFont()
{
    int needed = width();
    for (QLabel* label : {lblTitle, lblHelp}) {
        GrowToText(label);
        needed = std::max(needed, label->x() + label->width() + label->x());
    }
    const int delta = needed - width();
    if (delta <= 0)
        return;
    setFixedWidth(needed);
    edExtensions->resize(edExtensions->width() + delta, edExtensions->height());
    for (QPushButton* button : {btnOK, btnCancel})
        button->move(button->x() + delta, button->y());
}

TFrmConfigure::~TFrmConfigure() = default;

bool EditExtensions(std::string& extensions)
{
    TFrmConfigure form;
    form.edExtensions->setText(
        QString::fromLatin1(extensions.data(), qsizetype(extensions.size())));
    if (form.exec() != QDialog::Accepted)
        return false;
    extensions = form.edExtensions->text().toLatin1().toStdString();
    return true;
}

// Plain text replacement, not comma text: what is typed is stored as typed, dots added.
void ConfigureExtensions()
{
    std::string text = platform::ReadFindExtensions();
    ReplaceAll(text, ".", "");
    if (!EditExtensions(text))
        return;
    text = "." + text;
    ReplaceAll(text, ",", ",.");
    platform::WriteFindExtensions(text);
}

} // namespace lokset
