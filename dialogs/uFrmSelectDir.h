#pragma once
// The directory dialog: one directory, typed or picked in the folder browser; and the folder
// browser itself, behind the platform's seam. Main thread only.

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Ui {
class TFrmSelectDir;
}

namespace lokset {

/// The folder browser's title, a string resource of the add-in.
inline const char* const SSelectADirectory = "Select a directory";

class TFrmSelectDir : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSelectDir(QWidget* owner = nullptr);
    ~TFrmSelectDir() override;

    QLabel* Label1;
    QLineEdit* edDirectory;
    QPushButton* btnBrowse;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    /// The edit's text, as is.
    std::string Directory() const;
    void SetDirectory(const std::string& directory);

    /// Opens the folder browser at the edit's directory (the current directory when the edit is
    /// empty); a folder picked there replaces the edit's text.
    void btnBrowseClick();

private:
    std::unique_ptr<Ui::TFrmSelectDir> FUi;
};

/// Shows the folder browser, titled SSelectADirectory, at `directory`, modal to `owner`'s window
/// (without one, to the active dialog or window). True and the picked folder in `directory`;
/// false leaves it alone.
bool BrowseDirectory(std::string& directory, QWidget* owner = nullptr);

/// The folder browser call: the installed platform handler, or false when there is none.
bool ShellBrowseFolder(const std::string& title, const std::string& root, std::string& directory,
                       QWidget* owner);

} // namespace lokset
