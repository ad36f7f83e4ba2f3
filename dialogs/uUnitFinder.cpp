#include "uUnitFinder.h"

#include "ui_uUnitFinder.h"

#include "search/uNameMatch.h"
#include "uAnchors.h"
#include "uFormSize.h"

#include "platform/uFileCtrl.h"
#include "platform/uSettings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>

namespace lokset {

namespace {

QString ToQt(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string FromQt(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Leading and trailing blanks and control characters.
bool IsBlankAfterTrim(const std::string& text)
{
    // True for an empty text too. The cast matters: the bytes of a non-ASCII UTF-8 character are
    // 128 or more, and as signed chars they would be negative and pass for blanks.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

} // namespace

// --- Construction -----------------------------------------------------------------------------

TFrmUnitFinder::TFrmUnitFinder(QWidget* owner) : TFrmUnitFinder(owner, TDeferConstruction{})
{
    Construct("TFrmUnitFinder");
}

TFrmUnitFinder::TFrmUnitFinder(QWidget* owner, TDeferConstruction)
    : QDialog(owner), FUi(std::make_unique<Ui::TFrmUnitFinder>())
{
    FUi->setupUi(this);
    // Only the close box: no minimise or maximise box, no help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    edUnitName = FUi->edUnitName;
    lbUnits = FUi->lbUnits;
    btnOK = FUi->btnOK;
    btnCancel = FUi->btnCancel;
    lblFullPath = FUi->lblFullPath;

    FItems = new TUnitListModel(this);
    lbUnits->setModel(FItems);
    // A label's look: the form's background, no border.
    lblFullPath->setBackgroundRole(QPalette::Window);
    QPalette palette = lblFullPath->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    lblFullPath->setPalette(palette);

    AnchorDesign();

    ConnectNameChange();
    edUnitName->installEventFilter(this);
    lblFullPath->installEventFilter(this);
    connect(lbUnits, &QListView::clicked, this, [this] { lbUnitsClick(); });
    // Keys, Ctrl+Space, a click beside the items and a drag change the selection without a click
    // on an item: every change the user makes is reported as one, as after a keyboard move.
    QItemSelectionModel* selection = lbUnits->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { ListMoved(); });
    connect(selection, &QItemSelectionModel::currentChanged, this, [this] { ListMoved(); });
    connect(lbUnits, &QListView::doubleClicked, this, [this] { lbUnitsDblClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmUnitFinder::AnchorDesign()
{
    Anchor(edUnitName, akLeft | akTop | akRight);
    Anchor(lbUnits, akLeft | akTop | akRight | akBottom);
    Anchor(btnOK, akRight | akBottom);
    Anchor(btnCancel, akRight | akBottom);
    Anchor(lblFullPath, akLeft | akTop | akRight);
}

void TFrmUnitFinder::Construct(const std::string& className)
{
    LoadFormSize(*this, className);
    // Set before the search starts, since the hooks can read it from the search thread.
    FRootDir = RootDirOfApplication();
    StartSearch();
}

TFrmUnitFinder::~TFrmUnitFinder()
{
    StopSearch();
    SaveFormSize(*this);
    // The list goes after this object's members: its last changes must not reach lbUnitsClick.
    lbUnits->selectionModel()->disconnect(this);
}

// --- The search -------------------------------------------------------------------------------

void TFrmUnitFinder::StartSearch()
{
    // The order matters. The old search must be gone before the results are cleared, or it could
    // add its files to the new ones, and the snapshot must be complete before the thread is
    // created, because its constructor starts it.
    StopSearch();
    FResults.Clear();
    FSnapshot = TSearchSnapshot::Take();
    FSearchThread = std::make_unique<TLoksetsThread>(this);
}

void TFrmUnitFinder::StopSearch()
{
    // Makes repeated calls harmless: OK, a subclass's destructor and the base destructor can each
    // come here for the same search.
    if (!FSearchThread)
        return;
    FSearchThread->Terminate();
    FSearchThread->WaitFor();
    FSearchThread.reset();
}

void TFrmUnitFinder::AddResult(const std::string& fileName, const std::string& dir)
{
    FResults.Add(fileName, dir, KeepExtension());
}

void TFrmUnitFinder::SettleResults()
{
    FResults.Settle();
}

std::vector<std::string> TFrmUnitFinder::FoundNames()
{
    return FResults.Names();
}

std::string TFrmUnitFinder::FoundPath(const std::string& name)
{
    std::string path;
    FResults.FindPath(name, path);
    return path;
}

// --- The hooks --------------------------------------------------------------------------------

std::string TFrmUnitFinder::CompletedCaption()
{
    return "Lokset";
}

void TFrmUnitFinder::GetExtensions(platform::TStringList& list)
{
    // Qualified, because the plain name would call this method again without end.
    platform::GetExtensions(list);
}

bool TFrmUnitFinder::SearchSubdirs()
{
    return false;
}

bool TFrmUnitFinder::IncludeBrowsingPath()
{
    return true;
}

bool TFrmUnitFinder::AcceptTypedName()
{
    return false;
}

bool TFrmUnitFinder::KeepExtension()
{
    return true;
}

// --- Filtering and completion -----------------------------------------------------------------

void TFrmUnitFinder::MatchText(const std::string& text)
{
    const TOwnSelection own(*this);
    // The full-path box is cleared first; it is done at the end, only where no path was shown
    // since, so that a box whose text stays is not repainted on every key.
    FPathShown = false;
    FilterUnits(text);
    const TFirstSelection first = FirstSelection(
        FItems->Count(), [this](int i) { return FItems->Item(i); }, text);
    if (first.Row >= 0) {
        SelectRow(first.Row);
        ShowFullPath();
        if (first.Prefix && FAutoComplete) {
            SetNameText(std::string(FItems->Item(first.Row)));
            const int typed = int(ToQt(text).size());
            edUnitName->setSelection(typed, int(edUnitName->text().size()) - typed);
        }
    }
    if (!FPathShown)
        SetFullPathText({});
    UpdateOK();
}

void TFrmUnitFinder::FilterUnits(const std::string& text)
{
    const TOwnSelection own(*this);
    // The list shows the old items until the refill ends, and then repaints only what changed
    // (turning the list's updates off and on would repaint all of it on every key).
    FItems->BeginUpdate();
    struct TResume {
        TFrmUnitFinder* Self;
        ~TResume() { Self->FItems->EndUpdate(); }
    } resume{this};
    FItems->Clear();
    FResults.ForEachContaining(text, [this](std::string_view name) { FItems->Add(name); });
}

void TFrmUnitFinder::SetNameText(const std::string& text)
{
    // While disconnected, setText does not reach MatchText, which would narrow the list to the
    // name just written. The guard's destructor connects again on every way out.
    disconnect(FNameChange);
    struct TReconnect {
        TFrmUnitFinder* Self;
        ~TReconnect() { Self->ConnectNameChange(); }
    } reconnect{this};
    edUnitName->setText(ToQt(text));
    edUnitName->selectAll();
}

void TFrmUnitFinder::ShowFullPath()
{
    const int row = CurrentRow();
    if (SelectedCount() == 0 || row < 0)
        return;
    std::string path;
    if (!FResults.FindPath(FItems->Item(row), path))
        return;
    if (lblFullPath->hasFocus())
        SetFullPathText(ToQt(path));
    else
        SetFullPathText(
            ToQt(platform::MinimizeName(path, lblFullPath->fontMetrics(), lblFullPath->width())));
}

void TFrmUnitFinder::SetFullPathText(const QString& text)
{
    FPathShown = true;
    if (lblFullPath->text() != text)
        lblFullPath->setText(text);
}

void TFrmUnitFinder::UpdateOK()
{
    bool enabled = SelectedCount() > 0;
    if (!enabled && AcceptTypedName())
        enabled = !IsBlankAfterTrim(FromQt(edUnitName->text()));
    btnOK->setEnabled(enabled);
}

int TFrmUnitFinder::SelectedCount() const
{
    return int(lbUnits->selectionModel()->selectedRows().size());
}

int TFrmUnitFinder::CurrentRow() const
{
    const QModelIndex current = lbUnits->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TFrmUnitFinder::SelectRow(int row)
{
    const QModelIndex index = FItems->index(row);
    lbUnits->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // The view repaints a row it is asked to scroll to even when it is in sight already.
    if (!lbUnits->viewport()->rect().contains(lbUnits->visualRect(index)))
        lbUnits->scrollTo(index);
}

// --- Events -----------------------------------------------------------------------------------

void TFrmUnitFinder::ConnectNameChange()
{
    FNameChange =
        connect(edUnitName, &QLineEdit::textChanged, this, [this] { edUnitNameChange(); });
}

void TFrmUnitFinder::edUnitNameChange()
{
    MatchText(FromQt(edUnitName->text()));
}

bool TFrmUnitFinder::edUnitNameKeyDown(int key, QEvent* event)
{
    FAutoComplete = key != Qt::Key_Backspace && key != Qt::Key_Delete;
    if (key != Qt::Key_PageUp && key != Qt::Key_PageDown && key != Qt::Key_Up &&
        key != Qt::Key_Down)
        return false;
    if (FItems->Count() >= 2) {
        // The list moves its selection as if it had the key; the move is reported as a click
        // (ListMoved).
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        QKeyEvent copy(keyEvent->type(), keyEvent->key(), keyEvent->modifiers(), keyEvent->text(),
                       keyEvent->isAutoRepeat(), ushort(keyEvent->count()));
        QCoreApplication::sendEvent(lbUnits, &copy);
    } else if (FItems->Count() == 1) {
        // Reported as a click even when the item was selected already.
        {
            const TOwnSelection own(*this);
            SelectRow(0);
        }
        lbUnitsClick();
    }
    return true;
}

void TFrmUnitFinder::ListMoved()
{
    if (FOwnSelection == 0)
        lbUnitsClick();
}

void TFrmUnitFinder::lbUnitsClick()
{
    const int row = CurrentRow();
    if (SelectedCount() > 0 && row >= 0) {
        SetNameText(std::string(FItems->Item(row)));
        ShowFullPath();
    }
    UpdateOK();
}

void TFrmUnitFinder::lbUnitsDblClick()
{
    const int row = CurrentRow();
    if (SelectedCount() > 0 && row >= 0) {
        SetNameText(std::string(FItems->Item(row)));
        // A virtual call, so a subclass's own OK handling runs on a double click too.
        btnOKClick();
    }
    UpdateOK();
}

void TFrmUnitFinder::btnOKClick()
{
    // Stopping may still serve the search's last synchronised steps, so the selection is read only
    // afterwards.
    StopSearch();
    QModelIndexList selected = lbUnits->selectionModel()->selectedRows();
    // selectedRows() promises no order; sorting gives FSelectedFiles the list's order, so rows
    // picked as 5, then 2 are stored as 2, 5.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Rows count the filtered list, not the results: row 0 may be entry 40 there, so each path is
    // looked up by name.
    for (const QModelIndex& index : selected) {
        // The search has ended: the lists hold still.
        const int at = FindName(std::string(FItems->Item(index.row())), FResults.UnlockedNames());
        if (at >= 0)
            FSelectedFiles.Add(std::string(FResults.UnlockedPaths()[at]));
    }
    accept();
}

void TFrmUnitFinder::FormResize()
{
    // The path was shortened for the old width and has to be fitted again.
    ShowFullPath();
}

void TFrmUnitFinder::lblFullPathEnter()
{
    ShowFullPath();
}

bool TFrmUnitFinder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edUnitName && event->type() == QEvent::KeyPress)
        return edUnitNameKeyDown(static_cast<QKeyEvent*>(event)->key(), event);
    // Not consumed: the event goes on to the base, so the control still takes the focus as usual.
    if (watched == lblFullPath && event->type() == QEvent::FocusIn)
        lblFullPathEnter();
    return QDialog::eventFilter(watched, event);
}

void TFrmUnitFinder::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

int FindName(const std::string& name, const TNameList& list)
{
    return list.IndexOf(name);
}

} // namespace lokset
