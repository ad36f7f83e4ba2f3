#pragma once
// The editor's Find, Replace and Go to Line dialogs. Find and Go to Line are asked and closed;
// Replace stays open while its buttons work on the editor behind it (through the handlers its
// owner sets), so that a user can step through the matches one by one.

#include "workbench/core/uTextSearch.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace workbench {

/// What a Find or Replace dialog asks for.
struct TSearchRequest {
    std::string Pattern, Replacement;
    TSearchOptions Options;
    bool Backward = false;
};

class TFrmFindText : public QDialog {
    Q_OBJECT
public:
    /// Find with the request's values shown; with `replacing`, the Replace dialog instead.
    explicit TFrmFindText(const TSearchRequest& request, bool replacing, QWidget* parent = nullptr);
    /// The dialog's values; the texts as the 8-bit bytes the editors hold.
    TSearchRequest Request() const;
    /// The Replace dialog's buttons: Find Next, Replace and Replace All (the dialog stays open).
    void SetSteps(std::function<void()> findNext, std::function<void()> replace,
                  std::function<void()> replaceAll);
    /// A line under the fields, for what the last step found or did.
    void ShowStatus(const QString& text);

private:
    QLineEdit* edFind;
    QLineEdit* edReplace = nullptr;
    QCheckBox* cbCaseSensitive;
    QCheckBox* cbWholeWords;
    QRadioButton* rbForward;
    QRadioButton* rbBackward;
    QLabel* lblStatus;
    QPushButton* btnOK;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnReplaceAll = nullptr;
    std::function<void()> FOnFindNext, FOnReplace, FOnReplaceAll;
};

class TFrmGoToLine : public QDialog {
    Q_OBJECT
public:
    /// Asks for a line of 1 to `lines`, `current` shown first.
    TFrmGoToLine(int current, int lines, QWidget* parent = nullptr);
    int Line() const;

private:
    QSpinBox* seLine;
};

} // namespace workbench
