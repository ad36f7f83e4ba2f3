/*
 * Runs an incremental lookup of identifiers in the refresher's index and hands the caller the
 * declaration picked. Each change of the text goes through MatchText, which lists the direct
 * matches and starts a zero-interval timer; AddPrefixRows then appends the longer identifiers.
 * FRows and the rows of lvUnits are kept in step, so a row number in the list is an index into
 * FRows. When a refresh ends, Refreshed repeats the lookup and puts the user's choice back, and
 * Choose stores the result before the dialog closes.
 */
#include "uDeclaringUnitFinder.h"

#include "ui_uDeclaringUnitFinder.h"

#include "uAnchors.h"
#include "uFormSize.h"
#include "uIndexRefresher.h"
#include "uSectionButtons.h"

#include "platform/uDialogs.h"
#include "platform/uFileCtrl.h"
#include "platform/uSysUtils.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

namespace lokset {

namespace {

// After the declarations of the typed identifier itself, those of this many more identifiers
// that begin with it: enough to find a name half typed, few enough to answer every key at once.
constexpr size_t kPrefixIdentifiers = 20;

// The values are the column numbers of lvUnits, so their order has to be that of the columns.
enum TColumn { colIdentifier, colUnit, colKind, colFile, colLine };

QString ToQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// "src/forms/uMain.pas" gives "uMain.pas"; a path without a slash comes back whole.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Without the blanks and control characters around it.
std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    // The cast matters where char is signed: the bytes of a UTF-8 letter beyond ASCII would be
    // negative there, and be cut off as if they were blanks.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

// Compares the place and the name, not the objects, because a refreshed index returns new ones. A
// declaration that has moved to another line therefore counts as a different one.
bool SameDeclaration(const identifiers::TFoundDeclaration& a,
                     const identifiers::TFoundDeclaration& b)
{
    return a.UnitFile == b.UnitFile && a.Declaration.Name == b.Declaration.Name &&
           a.Declaration.File == b.Declaration.File && a.Declaration.Line == b.Declaration.Line &&
           a.Declaration.Column == b.Declaration.Column;
}

std::string KindText(const identifiers::TDeclaration& declaration)
{
    std::string kind = identifiers::DeclKindName(declaration.Kind);
    if (declaration.Conditional)
        kind += ", conditional";
    return kind;
}

} // namespace

std::string DeclaringUnitCaption(bool refreshing)
{
    return refreshing ? "Find Declaring Unit  (Indexing..)" : "Find Declaring Unit";
}

TFrmDeclaringUnitFinder::TFrmDeclaringUnitFinder(TIndexRefresher& refresher, QWidget* owner)
    : QDialog(owner), FRefresher(refresher), FUi(std::make_unique<Ui::TFrmDeclaringUnitFinder>())
{
    FUi->setupUi(this);
    // Only the close box, as the finders.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    edIdentifier = FUi->edIdentifier;
    lblFullPath = FUi->lblFullPath;
    lvUnits = FUi->lvUnits;
    lblAddTo = FUi->lblAddTo;
    rbInterface = FUi->rbInterface;
    rbImplementation = FUi->rbImplementation;
    btnOK = FUi->btnOK;
    btnCancel = FUi->btnCancel;

    lblFullPath->setBackgroundRole(QPalette::Window);
    // A line edit paints its field in the Base colour; with the window's colour there, the path
    // looks like a label but can still take the focus.
    QPalette palette = lblFullPath->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    lblFullPath->setPalette(palette);
    GrowToText(lblAddTo);
    auto* sections = new QButtonGroup(this);
    sections->addButton(rbInterface);
    sections->addButton(rbImplementation);

    QHeaderView* header = lvUnits->header();
    // The file column takes the width the others leave, so the last column, the line number, must
    // not stretch as well.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(colFile, QHeaderView::Stretch);
    lvUnits->setColumnWidth(colIdentifier, 150);
    lvUnits->setColumnWidth(colUnit, 110);
    lvUnits->setColumnWidth(colKind, 130);
    lvUnits->setColumnWidth(colLine, 48);

    // Anchor records the geometry of the moment, so these calls come after GrowToText has set the
    // label's size and before LoadFormSize resizes the dialog. If the stored size is 100 pixels
    // wider than the design, the list grows by 100 and the buttons move right by 100.
    Anchor(edIdentifier, akLeft | akTop | akRight);
    Anchor(lblFullPath, akLeft | akTop | akRight);
    Anchor(lvUnits, akLeft | akTop | akRight | akBottom);
    Anchor(lblAddTo, akLeft | akBottom);
    Anchor(rbInterface, akLeft | akBottom);
    Anchor(rbImplementation, akLeft | akBottom);
    Anchor(btnOK, akRight | akBottom);
    Anchor(btnCancel, akRight | akBottom);
    // The name is also kept as a property of the form, from which SaveFormSize takes it in the
    // destructor, so both use the same stored values.
    LoadFormSize(*this, "TFrmDeclaringUnitFinder");

    connect(edIdentifier, &QLineEdit::textChanged, this,
            [this](const QString& text) { MatchText(text.toUtf8().toStdString()); });
    edIdentifier->installEventFilter(this);
    lblFullPath->installEventFilter(this);
    // Mouse events of an item view arrive at its viewport, not at the view itself.
    lvUnits->viewport()->installEventFilter(this);
    connect(lvUnits, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FOwnMove)
            FUserChose = true;
        ShowFullPath();
        UpdateOK();
    });
    // A click on the row that is current already moves nothing, and is a choice all the same.
    connect(lvUnits, &QTreeWidget::itemPressed, this, [this] { FUserChose = true; });
    // The signal carries no modifiers; eventFilter has noted them from the same double-click
    // before the list handles it.
    connect(lvUnits, &QTreeWidget::itemDoubleClicked, this,
            [this] { Choose(FClickModifiers.testFlag(Qt::ControlModifier)); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Choose(false); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FPrefixTimer = new QTimer(this);
    FPrefixTimer->setSingleShot(true);
    FPrefixTimer->setInterval(0);
    connect(FPrefixTimer, &QTimer::timeout, this, [this] { AddPrefixRows(); });

    // The callback is set before the refresh starts, so its end cannot be missed, and the caption
    // is made afterwards, when Refreshing can already tell of it.
    FRefresher.SetOnRefreshed([this] { Refreshed(); });
    FRefresher.Refresh(TSearchSnapshot::Take(), RootDirOfApplication());
    UpdateCaption();
}

TFrmDeclaringUnitFinder::~TFrmDeclaringUnitFinder()
{
    // The refresher lives on after the dialog, and its callback holds this dialog's pointer.
    FRefresher.SetOnRefreshed({});
    SaveFormSize(*this);
}

void TFrmDeclaringUnitFinder::SetIdentifier(const std::string& identifier)
{
    edIdentifier->setText(ToQt(identifier));
    edIdentifier->selectAll();
    // The same text again (or none) changes nothing: the list is made here all the same.
    MatchText(identifier);
}

void TFrmDeclaringUnitFinder::SetOwnFile(const std::string& fileName)
{
    // Rows already listed stay as they are; the file is left out from the next lookup on.
    FOwnFile = fileName;
}

TUsesSection TFrmDeclaringUnitFinder::TargetSection() const
{
    return CheckedSection(*rbInterface, *rbImplementation);
}

void TFrmDeclaringUnitFinder::SetTargetSection(TUsesSection section)
{
    CheckSection(*rbInterface, *rbImplementation, section);
}

void TFrmDeclaringUnitFinder::MatchText(const std::string& typed)
{
    FPrefixText = Trimmed(typed);
    FRows.clear();
    FUserChose = false;
    FKeep.reset();
    {
        // Clearing the list takes away its current item, which must not pass for a choice of the
        // user's.
        const TOwnMove own(*this);
        lvUnits->clear();
    }
    if (!FPrefixText.empty()) {
        AppendRows(FRefresher.Index().Find(FPrefixText));
        // The identifiers that begin with the text come once the key's own answer is shown, and
        // a key typed meanwhile makes them for its text instead.
        FPrefixTimer->start();
    } else {
        // A timer still pending from the text before would otherwise look up an empty prefix.
        FPrefixTimer->stop();
    }
    // ShowFullPath leaves the text alone when no row is current, so the path of a row now gone is
    // cleared here.
    if (FRows.empty())
        lblFullPath->clear();
    UpdateOK();
}

void TFrmDeclaringUnitFinder::AddPrefixRows()
{
    const identifiers::TIdentifierIndex& index = FRefresher.Index();
    std::vector<identifiers::TFoundDeclaration> rows;
    size_t more = 0;
    // One more than the limit is asked for, because the typed identifier may be among the results
    // and is skipped, its declarations being listed already. With 21 results, 20 remain if it is
    // one of them; if not, the counter stops at 20 and the last is dropped.
    for (identifiers::TIdentifierDeclarations& identifier :
         index.FindWithPrefix(FPrefixText, kPrefixIdentifiers + 1))
        if (!platform::SameText(identifier.Name, FPrefixText) && more++ < kPrefixIdentifiers)
            for (identifiers::TFoundDeclaration& row : identifier.Declarations)
                rows.push_back(std::move(row));
    AppendRows(std::move(rows));
    // FKeep is emptied as it is read, so the choice is looked for once among the prefix rows and
    // then given up.
    if (FKeep)
        KeepCurrent(*std::exchange(FKeep, std::nullopt));
    UpdateOK();
}

void TFrmDeclaringUnitFinder::AppendRows(std::vector<identifiers::TFoundDeclaration> found)
{
    QList<QTreeWidgetItem*> items;
    for (identifiers::TFoundDeclaration& row : found) {
        // A skipped declaration gets neither an item nor an entry in FRows, which keeps the two
        // aligned.
        if (!FOwnFile.empty() && row.UnitFile == FOwnFile)
            continue;
        auto* item = new QTreeWidgetItem;
        item->setText(colIdentifier, ToQt(row.Declaration.Name));
        item->setText(colUnit, ToQt(row.UnitName));
        item->setText(colKind, ToQt(KindText(row.Declaration)));
        item->setText(colFile, ToQt(FileNameOf(row.Declaration.File)));
        if (row.Declaration.Line > 0)
            item->setText(colLine, QString::number(row.Declaration.Line));
        item->setTextAlignment(colLine, Qt::AlignRight | Qt::AlignVCenter);
        items.push_back(item);
        FRows.push_back(std::move(row));
    }
    if (items.isEmpty())
        return;
    // Asked before the items are added: the prefix rows that come later must not move the current
    // row. By the time setCurrentItem signals, FRows is already filled, as ShowFullPath reads it.
    const bool first = lvUnits->topLevelItemCount() == 0;
    const TOwnMove own(*this);
    lvUnits->addTopLevelItems(items);
    if (first)
        lvUnits->setCurrentItem(items.front());
}

void TFrmDeclaringUnitFinder::Refreshed()
{
    UpdateCaption();
    // The rows of the finished index, best first; a row the user chose stays the current one
    // where it is still there (among the prefix rows, once they come).
    const int row = CurrentRow();
    // A copy, since MatchText empties FRows and resets FUserChose. FKeep is reset there too, so it
    // is set only afterwards.
    const std::optional<identifiers::TFoundDeclaration> chosen =
        FUserChose && row >= 0 ? std::optional(FRows[size_t(row)]) : std::nullopt;
    MatchText(edIdentifier->text().toUtf8().toStdString());
    if (chosen && !KeepCurrent(*chosen))
        FKeep = chosen;
}

bool TFrmDeclaringUnitFinder::KeepCurrent(const identifiers::TFoundDeclaration& chosen)
{
    for (size_t i = 0; i < FRows.size(); ++i)
        if (SameDeclaration(FRows[i], chosen)) {
            const TOwnMove own(*this);
            lvUnits->setCurrentItem(lvUnits->topLevelItem(int(i)));
            // Set by hand, because the guard keeps the signal handler from doing it; a further
            // refresh then keeps this row as well.
            FUserChose = true;
            return true;
        }
    return false;
}

bool TFrmDeclaringUnitFinder::PrefixRowsPending() const
{
    return FPrefixTimer->isActive();
}

void TFrmDeclaringUnitFinder::UpdateCaption()
{
    setWindowTitle(ToQt(DeclaringUnitCaption(FRefresher.Refreshing())));
}

int TFrmDeclaringUnitFinder::CurrentRow() const
{
    QTreeWidgetItem* item = lvUnits->currentItem();
    return item ? lvUnits->indexOfTopLevelItem(item) : -1;
}

// With the focus, the field holds the whole place, such as "/src/uMain.pas:12", to be read or
// copied; without it, a form shortened to the field's width.
void TFrmDeclaringUnitFinder::ShowFullPath()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    const identifiers::TFoundDeclaration& found = FRows[size_t(row)];
    const std::string place =
        found.Declaration.Line > 0
            ? found.Declaration.File + ":" + std::to_string(found.Declaration.Line)
            : found.Declaration.File;
    lblFullPath->setText(ToQt(
        lblFullPath->hasFocus()
            ? place
            : platform::MinimizeName(place, lblFullPath->fontMetrics(), lblFullPath->width())));
}

void TFrmDeclaringUnitFinder::UpdateOK()
{
    btnOK->setEnabled(CurrentRow() >= 0);
}

void TFrmDeclaringUnitFinder::Choose(bool open)
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    const identifiers::TFoundDeclaration& found = FRows[size_t(row)];
    if (open && found.Declaration.Line <= 0) {
        // Known from a compiled unit whose source is nowhere on the paths: nothing to open.
        platform::MessageBox("\"" + found.Declaration.Name +
                                 "\" is known from the compiled unit \"" + found.Declaration.File +
                                 "\" only: its source is not on the search paths.",
                             "Find Declaring Unit", platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // Both results are stored before accept, which ends the modal run after which the caller reads
    // them.
    FChosen = found;
    FOpenChosen = open;
    accept();
}

bool TFrmDeclaringUnitFinder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edIdentifier && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The list moves as if it had the key; the caret stays.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), ushort(key->count()));
            // sendEvent returns only when the list has handled the key, so an event on the stack
            // is enough.
            QCoreApplication::sendEvent(lvUnits, &copy);
            return true;
        }
        default: break;
        }
    }
    if (watched == lvUnits->viewport() && event->type() == QEvent::MouseButtonDblClick)
        FClickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    // Qt has already moved the focus when this event arrives, so ShowFullPath finds hasFocus true
    // and puts in the unshortened text.
    if (watched == lblFullPath && event->type() == QEvent::FocusIn)
        ShowFullPath();
    return QDialog::eventFilter(watched, event);
}

void TFrmDeclaringUnitFinder::resizeEvent(QResizeEvent* event)
{
    // The anchors' event filter has run before this handler, so lblFullPath has its new width when
    // the path is shortened again.
    QDialog::resizeEvent(event);
    ShowFullPath();
}

} // namespace lokset
