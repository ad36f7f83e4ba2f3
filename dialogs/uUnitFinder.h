#pragma once
// The unit finder: the Lokset command's dialog and the base of the Add Unit and Find Project
// dialogs. A background search (TLoksetsThread) fills the result lists while the user types; each
// keystroke narrows the list to the names that contain the text, selects the first name that
// begins with it and completes it in the edit. What is searched for and where is answered by the
// eight hooks, which the subclasses override.
//
// Threads: the dialog lives on the main thread. The search thread calls the hooks (all but
// AcceptTypedName), AddResult, and the two completion steps through Synchronize. The IDE is asked
// only on the main thread, in StartSearch (see TSearchSnapshot).

#include "search/uFoundFiles.h"
#include "search/uSearchEngine.h"
#include "search/uSearchResults.h"
#include "uUnitListModel.h"

#include "platform/uStringList.h"
#include "platform/uThreads.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QListView;
class QPushButton;

namespace Ui {
class TFrmUnitFinder;
}

namespace lokset {

class TFrmUnitFinder;

/// The search of one finder dialog: created by StartSearch, started at the end of its
/// constructor, ended by StopSearch (terminate, wait, free). It does not free itself.
class TLoksetsThread : public platform::TThread {
public:
    explicit TLoksetsThread(TFrmUnitFinder* finder);
    ~TLoksetsThread() override;

protected:
    void Execute() override;

private:
    void ShowError(const std::string& message);

    TFrmUnitFinder* FFinder; // not owned
    TSearchWalk FWalk;
};

// The hooks are the search engine's: the dialog answers them for its walk.
class TFrmUnitFinder : public QDialog, private TSearchHooks {
    Q_OBJECT
    friend class TLoksetsThread;

public:
    explicit TFrmUnitFinder(QWidget* owner = nullptr);
    ~TFrmUnitFinder() override;

    // The controls of the design.
    QLineEdit* edUnitName;
    QListView* lbUnits;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QLineEdit* lblFullPath;

    /// The result of a modal run that ended with OK: full paths of the chosen files in list
    /// order (a subclass may add the typed name). Read before the dialog is freed.
    platform::TStringList FSelectedFiles;

    /// Stops any search, clears the results and starts a new search (main thread).
    void StartSearch();
    /// Asks the running search to end and waits for it, serving its synchronised steps
    /// meanwhile; then frees it. Does nothing without one.
    void StopSearch();
    /// Records one file found, given its name and its folder (with its trailing separator, or
    /// empty). Search thread.
    void AddResult(const std::string& fileName, const std::string& dir) override;

    void MatchText(const std::string& text);
    void FilterUnits(const std::string& text);
    void SetNameText(const std::string& text);
    void ShowFullPath();
    // Sets the full-path box's text, leaving it alone when it has that text already.
    void SetFullPathText(const QString& text);
    void UpdateOK();

    /// The running (or finished, not yet freed) search, or none. Main thread.
    TLoksetsThread* SearchThread() const { return FSearchThread.get(); }

    /// The list's items, as shown.
    const TUnitListModel& Items() const { return *FItems; }
    /// Puts the names found in order (takes the lock): the search's end, on its thread.
    void SettleResults();
    /// The names found so far, in order (takes the lock).
    std::vector<std::string> FoundNames();
    /// The path found for a name, or "" (takes the lock).
    std::string FoundPath(const std::string& name);

protected:
    // For subclasses: builds the base design only; the subclass changes it and then calls
    // Construct(), so that the size is stored under its class and the search, which calls the
    // hooks, starts only once the subclass exists. Its destructor must StopSearch() first.
    struct TDeferConstruction {};
    TFrmUnitFinder(QWidget* owner, TDeferConstruction);
    void Construct(const std::string& className);
    /// Anchors the design's controls at their present places; again after a subclass moved them.
    void AnchorDesign();

    // The hooks, in their slot order.
    virtual std::string CompletedCaption();
    void GetExtensions(platform::TStringList& list) override;
    void GetSearchDirs(platform::TStringList& list) override;
    bool SearchSubdirs() override;
    virtual bool IncludeBrowsingPath();
    virtual bool AcceptTypedName();
    virtual bool KeepExtension();
    void AddProjectFile() override;

    // The events.
    void edUnitNameChange();
    bool edUnitNameKeyDown(int key, QEvent* event);
    void lbUnitsClick();
    void lbUnitsDblClick();
    virtual void btnOKClick();
    void FormResize();
    void lblFullPathEnter();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    /// The IDE's answers for the running search.
    const TSearchSnapshot& Snapshot() const { return FSnapshot; }
    /// The IDE's root directory, for "$(BDS)".
    const std::string& RootDir() const { return FRootDir; }
    /// Number of selected list items; the current item's row or -1.
    int SelectedCount() const;
    int CurrentRow() const;

private:
    // While the dialog itself sets the list's selection (refilling it, selecting the first
    // match), the change is no click of the user's and runs no lbUnitsClick.
    struct TOwnSelection {
        explicit TOwnSelection(TFrmUnitFinder& finder) : Finder(finder) { ++Finder.FOwnSelection; }
        ~TOwnSelection() { --Finder.FOwnSelection; }
        TOwnSelection(const TOwnSelection&) = delete;
        TOwnSelection& operator=(const TOwnSelection&) = delete;
        TFrmUnitFinder& Finder;
    };

    void ConnectNameChange();
    void SelectRow(int row);
    /// The list's selection or current item changed: lbUnitsClick, unless the dialog did it.
    void ListMoved();

    std::unique_ptr<Ui::TFrmUnitFinder> FUi;
    TUnitListModel* FItems = nullptr;

    TSearchResults FResults; // the display names found, sorted, each with its path
    std::unique_ptr<TLoksetsThread> FSearchThread;
    bool FAutoComplete = false;
    bool FPathShown = false; // whether ShowFullPath set the box since MatchText began
    std::string FRootDir;
    TSearchSnapshot FSnapshot;

    QMetaObject::Connection FNameChange;
    int FOwnSelection = 0;
};

/// The first index of `list` whose entry equals `name` ignoring letter case (A-Z), or -1. A
/// sorted list holds each name once, so its binary search finds that very entry.
int FindName(const std::string& name, const TNameList& list);

} // namespace lokset
