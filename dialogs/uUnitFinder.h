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

#include "uFoundFiles.h"
#include "uUnitListModel.h"

#include "platform/uFileSystem.h"
#include "platform/uStringList.h"
#include "platform/uThreads.h"

#include <QDialog>

#include <exception>
#include <memory>
#include <mutex>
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

/// What the search needs of the IDE, gathered on the main thread when a search starts: the
/// workbench's services are main-thread objects, so the search thread works on this copy (and on
/// the settings store) instead of asking them itself. Same answers, same order.
struct TSearchSnapshot {
    /// An error the IDE raised while it was asked; raised again on the search thread where the
    /// answer is first needed, so that it ends the search as any error of the search does.
    std::exception_ptr Error;
    std::string LibraryPath, BrowsingPath;
    bool HasProject = false;
    std::string UnitDir, ProjectFileName;
    std::vector<std::string> ModuleFileNames; // in the project's order, empty names included

    /// Raises the IDE's error, if there was one.
    void Check() const;
    /// Asks the IDE now (main thread).
    static TSearchSnapshot Take();
};

/// The search of one finder dialog: created by StartSearch, started at the end of its
/// constructor, ended by StopSearch (terminate, wait, free). It does not free itself.
class TLoksetsThread : public platform::TThread {
public:
    explicit TLoksetsThread(TFrmUnitFinder* finder);
    ~TLoksetsThread() override;

protected:
    void Execute() override;

private:
    void Run(platform::TStringList& dirs, platform::TStringList& extensions);
    void AddProjectModules(const platform::TStringList& extensions);
    void SearchDir(const std::string& dir, const platform::TStringList& extensions);
    void AddSubdirs(const std::string& dir, platform::TStringList& queue);
    void ShowError(const std::string& message);

    TFrmUnitFinder* FFinder; // not owned
    // The entries of the folder SearchDir read last, so that AddSubdirs needs no second read.
    std::string FReadDir;
    std::vector<platform::TDirEntry> FEntries;
};

class TFrmUnitFinder : public QDialog {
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
    void AddResult(const std::string& fileName, const std::string& dir);

    void MatchText(const std::string& text);
    void FilterUnits(const std::string& text);
    void SetNameText(const std::string& text);
    void ShowFullPath();
    void UpdateOK();

    /// The running (or finished, not yet freed) search, or none. Main thread.
    TLoksetsThread* SearchThread() const { return FSearchThread.get(); }

    /// The list's items, as shown.
    const TUnitListModel& Items() const { return *FItems; }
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
    virtual void GetExtensions(platform::TStringList& list);
    virtual void GetSearchDirs(platform::TStringList& list);
    virtual bool SearchSubdirs();
    virtual bool IncludeBrowsingPath();
    virtual bool AcceptTypedName();
    virtual bool KeepExtension();
    virtual void AddProjectFile();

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
    void ConnectNameChange();
    void SelectRow(int row);

    std::unique_ptr<Ui::TFrmUnitFinder> FUi;
    TUnitListModel* FItems = nullptr;

    std::mutex FLock; // guards FNames and FPaths
    TNameList FNames; // the display names found, sorted; each with its path
    TPathColumn FPaths{FNames};
    std::unique_ptr<TLoksetsThread> FSearchThread;
    bool FAutoComplete = false;
    std::string FRootDir;
    TSearchSnapshot FSnapshot;

    QMetaObject::Connection FNameChange;
};

/// The first index of `list` whose entry equals `name` ignoring letter case (A-Z), or -1. A
/// sorted list holds each name once, so its binary search finds that very entry.
int FindName(const std::string& name, const TNameList& list);

} // namespace lokset
