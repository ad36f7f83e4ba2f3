#pragma once
// The configuration dialog: the list of file extensions that the unit search looks for, shown
// and edited without dots. Main thread only.

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TFrmConfigure;
}

namespace lokset {

class TFrmConfigure : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConfigure(QWidget* owner = nullptr);
    ~TFrmConfigure() override;

    QLabel* lblTitle;
    QLabel* lblHelp;
    QLineEdit* edExtensions;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void FitLabelsToFont();

    std::unique_ptr<Ui::TFrmConfigure> FUi;
};

/// Shows the dialog modally with `extensions` in its edit. OK copies the edit's text back and
/// returns true; Cancel (or closing the window) returns false and leaves `extensions` alone.
bool EditExtensions(std::string& extensions);

/// The Configure command: edits "FindExtensions" ("pas,inc,int" in the dialog for
/// ".pas,.inc,.int" in the store) and stores it on OK. Nothing is checked and nothing is written
/// on Cancel; errors of the store reach the caller.
void ConfigureExtensions();

} // namespace lokset
