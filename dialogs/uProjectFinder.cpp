#include "uProjectFinder.h"

#include "uAnchors.h"
#include "uFrmProjectsPath.h"

#include "platform/uSettings.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace lokset {

TFrmProjectFinder::TFrmProjectFinder(QWidget* owner)
    : TFrmProjectFinder(owner, TDeferConstruction{})
{
    Construct("TFrmProjectFinder");
}

TFrmProjectFinder::TFrmProjectFinder(QWidget* owner, TDeferConstruction)
    : TFrmUnitFinder(owner, TDeferConstruction{})
{
    resize(297, 313);
    setWindowTitle("Find Project  (Running..)");
    btnOK->move(btnOK->x(), 278);
    btnCancel->move(btnCancel->x(), 278);
    lbUnits->resize(lbUnits->width(), 215);

    btnPath = new QPushButton("&Path...", this);
    btnPath->setObjectName("btnPath");
    btnPath->setGeometry(8, 278, 48, 25);
    btnPath->setAutoDefault(false);
    connect(btnPath, &QPushButton::clicked, this, [this] { btnPathClick(); });
    setTabOrder(btnCancel, btnPath);
    setTabOrder(btnPath, lblFullPath);

    AnchorDesign();
    Anchor(btnPath, akLeft | akBottom);
    // OK follows the right edge, Path... stays at the left: the form is never so narrow that OK
    // comes nearer to Path... than it is to Cancel.
    const int gap = btnCancel->x() - (btnOK->x() + btnOK->width());
    const int okToRightEdge = width() - btnOK->x();
    setMinimumWidth(
        std::max(minimumWidth(), btnPath->x() + btnPath->width() + gap + okToRightEdge));
    // The stored folders are known before the first search starts.
    FProjectSearchPath = platform::LoadSearchPath();
}

TFrmProjectFinder::~TFrmProjectFinder()
{
    // The search calls this class's hooks: it ends before they go.
    StopSearch();
}

void TFrmProjectFinder::btnPathClick()
{
    {
        TFrmProjectsPath paths;
        paths.SetDirectories(FProjectSearchPath);
        if (paths.exec() != QDialog::Accepted)
            return;
        // The running search reads the folders (GetSearchDirs): it ends before they change.
        StopSearch();
        FProjectSearchPath = paths.Directories();
    }
    FilterUnits("");
    // Nothing is listed now, so nothing can be chosen until the new search finds something, and
    // no path is shown.
    lblFullPath->clear();
    UpdateOK();
    platform::SaveSearchPath(FProjectSearchPath);
    StartSearch();
    setWindowTitle("Find Project  (Running..)");
}

std::string TFrmProjectFinder::CompletedCaption()
{
    return "Find Project";
}

void TFrmProjectFinder::GetExtensions(platform::TStringList& list)
{
    ProjectFileExtensions(list);
}

void TFrmProjectFinder::GetSearchDirs(platform::TStringList& list)
{
    ProjectSearchDirs(FProjectSearchPath, list);
}

bool TFrmProjectFinder::SearchSubdirs()
{
    return true;
}

} // namespace lokset
