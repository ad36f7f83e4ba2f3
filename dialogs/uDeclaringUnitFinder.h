#pragma once
// The Find Declaring Unit command's dialog: the identifier is typed (the one under the editor's
// cursor at first), the list shows the units that declare it, best first (the index's order),
// then the identifiers that begin with it; OK adds the chosen unit to the uses clause of the
// section chosen below the list, and a double-click with Ctrl opens the declaration instead.
// The lookups answer from the index as it is while its refresh runs; the caption says so
// meanwhile. Main thread.

#include "editing/uUsesSection.h"
#include "index/uIdentifierIndex.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;

namespace Ui {
class TFrmDeclaringUnitFinder;
}

namespace lokset {

class TIndexRefresher;

class TFrmDeclaringUnitFinder : public QDialog {
    Q_OBJECT
public:
    /// Starts a refresh of `refresher`'s index for the IDE's current search folders; the
    /// refresher outlives the dialog.
    explicit TFrmDeclaringUnitFinder(TIndexRefresher& refresher, QWidget* owner = nullptr);
    ~TFrmDeclaringUnitFinder() override;

    // The controls of the design.
    QLineEdit* edIdentifier;
    QLineEdit* lblFullPath;
    QTreeWidget* lvUnits;
    QLabel* lblAddTo;
    QRadioButton* rbInterface;
    QRadioButton* rbImplementation;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    /// Types `identifier` for the user, all of it selected so that typing replaces it.
    void SetIdentifier(const std::string& identifier);
    /// Leaves out the declarations of the unit in `fileName` (the one being edited: a unit needs
    /// no uses clause for its own identifiers).
    void SetOwnFile(const std::string& fileName);

    /// As the unit adder's: usProgram while "I&mplementation" is disabled; else the checked one.
    TUsesSection TargetSection() const;
    void SetTargetSection(TUsesSection section);

    /// The declarations listed, in list order.
    const std::vector<identifiers::TFoundDeclaration>& Rows() const { return FRows; }
    /// After a modal run that ended with OK: the chosen declaration, and whether it is to be
    /// opened (Ctrl with a double-click) rather than its unit added.
    const std::optional<identifiers::TFoundDeclaration>& Chosen() const { return FChosen; }
    bool OpenChosen() const { return FOpenChosen; }

    /// Lists the declarations of `text` at once, and those of the identifiers beginning with it
    /// from the event loop's next turn (PrefixRowsPending until then).
    void MatchText(const std::string& text);
    bool PrefixRowsPending() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refreshed();
    void AddPrefixRows();
    /// Makes the row of `chosen` the current one again, as the user's choice; false when it is
    /// not listed.
    bool KeepCurrent(const identifiers::TFoundDeclaration& chosen);
    /// Lists `found` after the rows there, the unit being edited left out; the first row listed
    /// becomes the current one.
    void AppendRows(std::vector<identifiers::TFoundDeclaration> found);
    void UpdateCaption();
    void ShowFullPath();
    void UpdateOK();
    int CurrentRow() const;
    void Choose(bool open);

    TIndexRefresher& FRefresher;
    std::unique_ptr<Ui::TFrmDeclaringUnitFinder> FUi;
    std::vector<identifiers::TFoundDeclaration> FRows;
    std::string FOwnFile;
    std::string FPrefixText;                             // the text the prefix rows are for
    QTimer* FPrefixTimer = nullptr;                      // runs AddPrefixRows
    std::optional<identifiers::TFoundDeclaration> FKeep; // to be current again once listed
    bool FUserChose = false; // the current row is the user's choice, not the first one listed
    // While the dialog itself moves the current row, the move is no choice of the user's.
    int FOwnMove = 0;
    struct TOwnMove {
        explicit TOwnMove(TFrmDeclaringUnitFinder& dialog) : Dialog(dialog) { ++Dialog.FOwnMove; }
        ~TOwnMove() { --Dialog.FOwnMove; }
        TOwnMove(const TOwnMove&) = delete;
        TOwnMove& operator=(const TOwnMove&) = delete;
        TFrmDeclaringUnitFinder& Dialog;
    };
    std::optional<identifiers::TFoundDeclaration> FChosen;
    bool FOpenChosen = false;
    Qt::KeyboardModifiers FClickModifiers; // of the last double-click in the list
};

/// The caption: "Find Declaring Unit", with "  (Indexing..)" while the index is refreshed.
std::string DeclaringUnitCaption(bool refreshing);

} // namespace lokset
