#pragma once
// Tools > Environment Options: library path, browsing path and the editors' right margin.

#include <QDialog>

class QLineEdit;
class QSpinBox;

namespace workbench {

struct TCoreOptions;

class TFrmEnvironmentOptions : public QDialog {
    Q_OBJECT
public:
    /// Shows the values of `options`.
    explicit TFrmEnvironmentOptions(const TCoreOptions& options, QWidget* parent = nullptr);
    /// Writes the dialog's values into `options` (the rest of it unchanged).
    void Read(TCoreOptions& options) const;

private:
    QLineEdit* edLibraryPath;
    QLineEdit* edBrowsingPath;
    QSpinBox* seRightMargin;
};

} // namespace workbench
