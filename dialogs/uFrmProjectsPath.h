#pragma once
// The directory list dialog: the project finder's directories, added, edited (each in the
// directory dialog) and deleted. Main thread only.

#include "platform/uActions.h"

#include <QDialog>

#include <memory>
#include <string>

class QGroupBox;
class QListWidget;
class QPushButton;
class QTimer;

namespace Ui {
class TFrmProjectsPath;
}

namespace lokset {

class TFrmProjectsPath : public QDialog {
    Q_OBJECT
public:
    explicit TFrmProjectsPath(QWidget* owner = nullptr);
    ~TFrmProjectsPath() override;

    QGroupBox* GroupBox1;
    QListWidget* lbDirs;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    vcl::TActionList* alMain;
    vcl::TAction* acDelete;
    vcl::TAction* acEdit;
    vcl::TAction* acNew;

    /// The list's items as comma text.
    std::string Directories() const;
    /// Replaces all items with those read from `text` as comma text.
    void SetDirectories(const std::string& text);

    /// Appends the directory typed or picked in a new directory dialog, unchecked, on its OK.
    void acNewExecute();
    /// Edits the current item (selected or not) in the directory dialog; OK replaces its text.
    void acEditExecute();
    /// Deletes the selected items; the focus stays at the current item's index (or the last
    /// item), and nothing is selected.
    void acDeleteExecute();
    void acDeleteUpdate();
    void acEditUpdate();

private:
    void ScheduleUpdate();

    std::unique_ptr<Ui::TFrmProjectsPath> FUi;
    // Fires once the event loop has nothing else to do: the actions' idle update.
    QTimer* FIdle = nullptr;
};

} // namespace lokset
