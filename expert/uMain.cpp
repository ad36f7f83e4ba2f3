#include "uMain.h"

#include "ide/uFileKinds.h"
#include "ide/uIDEHelpers.h"

#include "dialogs/uDeclaringUnitFinder.h"
#include "dialogs/uFrmConfigure.h"
#include "dialogs/uIndexRefresher.h"
#include "dialogs/uProjectFinder.h"
#include "dialogs/uUnitAdder.h"
#include "dialogs/uUnitFinder.h"
#include "editing/uAddUnitHelper.h"
#include "editing/uEditorIdentifier.h"
#include "editing/uRenameUnitHelper.h"
#include "platform/uDialogs.h"
#include "platform/uForms.h"
#include "platform/uNamedMutex.h"
#include "platform/uSysUtils.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <memory>
#include <type_traits>

using namespace ota;
using platform::ExtractFileExt;
using platform::SameText;

static_assert(std::is_convertible_v<decltype(&INITWIZARD0001), TWizardInitProc>,
              "INITWIZARD0001 must have the host's wizard-entry form");

namespace lokset {

int32_t WizardIndex = 0;

namespace {

const char* const kCategory = "Tessaly";
const char* const kIdentity = "QV.Tessaly";

struct TShortCutRow {
    TShortCut Key;
    const char* MenuItemName;
};
const TShortCutRow kShortCuts[] = {
    {scCtrl | 'U', "Lokset"},                      // 0x4055
    {scAlt | 0x7A, "AddUnit"},                     // Alt+F11
    {scCtrl | scAlt | 'U', "FindProject"},         // 0xC055
    {scCtrl | scShift | 'A', "FindDeclaringUnit"}, // 0x6041
};

// The image stays valid after the library is gone: QImage decodes into memory of its own.
QImage LoadBitmapResource(const char* name)
{
    QImage bitmap;
    bitmap.load(QString(":/lokset/") + QString(name), "BMP");
    return bitmap;
}

uint32_t MaskColourOf(const QImage& bitmap)
{
    return bitmap.isNull() ? 0 : uint32_t(bitmap.pixel(0, 0)) & 0xFFFFFF;
}

} // namespace

std::string ActionNameOf(const std::string& caption)
{
    std::string name;
    for (size_t i = 0; i < caption.size(); ++i) {
        char c = caption[i];
        if (c == '&') {
            // "&&" stands for one "&", which stays.
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                name += caption[++i];
            continue;
        }
        if (c != ' ' && c != '.')
            name += c;
    }
    return name;
}

// --- TLoksetKeyb ------------------------------------------------------------------------------

TComPtr<IOTAKeyboardBinding> TLoksetKeyb::Create()
{
    // The creator's reference exists before the host sees the object, so a host that takes and
    // drops a reference while registering cannot free it half-made.
    TLoksetKeyb* binding = new TLoksetKeyb();
    TComPtr<IOTAKeyboardBinding> result = TComPtr<IOTAKeyboardBinding>::Adopt(binding);
    binding->FBindingIndex = Service<IOTAKeyboardServices>()->AddKeyboardBinding(binding);
    binding->FRegistered = true;
    return result;
}

TLoksetKeyb::TLoksetKeyb()
{
    AddRef();
}

TLoksetKeyb::~TLoksetKeyb()
{
    // The host may have dropped its services by now; then there is nothing to remove from.
    if (!FRegistered)
        return;
    if (TComPtr<IOTAKeyboardServices> keyboard =
            Supports<IOTAKeyboardServices>(BorlandIDEServices()))
        keyboard->RemoveKeyboardBinding(FBindingIndex);
}

TBindingType TLoksetKeyb::GetBindingType()
{
    return btPartial;
}

std::string TLoksetKeyb::GetDisplayName()
{
    return "Tessaly Shortucuts";
}

std::string TLoksetKeyb::GetName()
{
    return kIdentity;
}

void TLoksetKeyb::BindKeyboard(IOTAKeyBindingServices* bindingServices)
{
    for (const TShortCutRow& row : kShortCuts)
        bindingServices->AddKeyBinding({row.Key}, nullptr, nullptr, 7, kIdentity, row.MenuItemName);
}

// --- TExpert ----------------------------------------------------------------------------------

TExpert::TExpert()
{
    BuildCommands();
    FKeyboardBinding = TLoksetKeyb::Create();
}

TExpert::~TExpert() = default;

std::string TExpert::GetIDString()
{
    return kIdentity;
}

std::string TExpert::GetName()
{
    return "Tessaly";
}

TWizardState TExpert::GetState()
{
    return 0;
}

void TExpert::Execute() {}

vcl::TNotifyEvent TExpert::Bind(THandler handler)
{
    std::weak_ptr<char> alive = FAlive;
    return [this, alive, handler](QObject* sender) {
        if (!alive.expired())
            (this->*handler)(sender);
    };
}

void TExpert::BuildCommands()
{
    vcl::TAction* lokset = MakeAction("Lok&set...", kCategory, &TExpert::LoksetExecute, nullptr);
    FAddUnitAction =
        MakeAction("&Add Unit...", kCategory, &TExpert::AddUnitExecute, &TExpert::AddUnitUpdate);
    vcl::TAction* findProject =
        MakeAction("Find &Project...", kCategory, &TExpert::FindProjectExecute, nullptr);
    FRenameUnitAction = MakeAction("&Rename Unit...", kCategory, &TExpert::RenameUnitExecute,
                                   &TExpert::RenameUnitUpdate);
    vcl::TAction* configure =
        MakeAction("&Configure Tessaly...", kCategory, &TExpert::ConfigureExecute, nullptr);
    FFindDeclaringUnitAction =
        MakeAction("Find &Declaring Unit...", kCategory, &TExpert::FindDeclaringUnitExecute,
                   &TExpert::FindDeclaringUnitUpdate);

    TComPtr<INTAServices> nta = Service<INTAServices>();
    QImage bitmap = LoadBitmapResource("LOKSET");
    lokset->SetImageIndex(nta->AddMasked(bitmap, MaskColourOf(bitmap), "LOKSETIMAGE"));
    bitmap = LoadBitmapResource("ADDUNIT");
    FAddUnitAction->SetImageIndex(nta->AddMasked(bitmap, MaskColourOf(bitmap), "ADDUNITIMAGE"));
    findProject->SetImageIndex(-1);

    vcl::TMenuItem* loksetItem = MakeMenuItem(lokset);
    vcl::TMenuItem* addUnitItem = MakeMenuItem(FAddUnitAction);
    vcl::TMenuItem* findProjectItem = MakeMenuItem(findProject);
    vcl::TMenuItem* renameUnitItem = MakeMenuItem(FRenameUnitAction);
    vcl::TMenuItem* configureItem = MakeMenuItem(configure);
    vcl::TMenuItem* findDeclaringUnitItem = MakeMenuItem(FFindDeclaringUnitAction);

    // Made without a parent; it joins the File menu below, or is freed when that fails.
    auto submenu = std::make_unique<QMenu>();
    submenu->setTitle(QString(kCategory));
    for (vcl::TMenuItem* item : {loksetItem, findProjectItem, addUnitItem, renameUnitItem,
                                 configureItem, findDeclaringUnitItem})
        submenu->addAction(item);

    QMenuBar* mainMenu = nta->GetMainMenu();
    platform::Assert(mainMenu != nullptr, "uMain", 112);
    const QList<QAction*> topLevel = mainMenu->actions();
    platform::Assert(!topLevel.isEmpty(), "uMain", 114);
    QMenu* fileMenu = topLevel.first()->menu();

    // A top-level item without a menu has no sub-items.
    const QList<QAction*> items = fileMenu ? fileMenu->actions() : QList<QAction*>();
    qsizetype found = -1;
    for (qsizetype i = 0; i < items.size() && found < 0; ++i) {
        // A sub-item that is a submenu carries its name on the menu.
        QString name = items[i]->objectName();
        if (name.isEmpty() && items[i]->menu())
            name = items[i]->menu()->objectName();
        if (SameText(name.toStdString(), "FileClosedFilesItem"))
            found = i;
    }
    platform::Assert(found >= 0, "uMain", 124);

    // The File menu owns it from here on, and frees it with the host's main window.
    QMenu* tessaly = submenu.release();
    tessaly->setParent(fileMenu, tessaly->windowFlags());
    if (found + 1 < items.size())
        fileMenu->insertMenu(items[found + 1], tessaly);
    else
        fileMenu->addMenu(tessaly);
}

vcl::TAction* TExpert::MakeAction(const std::string& caption, const std::string& category,
                                  THandler executeHandler, THandler updateHandler)
{
    auto* action = new vcl::TAction(vcl::Application().MainForm());
    action->SetActionList(Service<INTAServices>()->GetActionList());
    action->SetCategory(category);
    action->SetCaption(caption);
    action->SetName(ActionNameOf(caption));
    action->SetOnExecute(Bind(executeHandler));
    if (updateHandler)
        action->SetOnUpdate(Bind(updateHandler));
    return action;
}

vcl::TMenuItem* TExpert::MakeMenuItem(vcl::TAction* action)
{
    auto* item = new vcl::TMenuItem(vcl::Application().Owner());
    item->SetAction(action);
    item->SetName(action->Name());
    // The item goes with its action (the host frees the actions before it unloads the library),
    // so that nothing made by the add-in stays behind. A connection by name runs no add-in code.
    QObject::connect(action, SIGNAL(destroyed()), item, SLOT(deleteLater()));
    return item;
}

namespace {

// Add Unit and Find Declaring Unit write into the front editor's uses clauses: a unit's or a
// program's.
bool FrontEditorTakesUnits()
{
    TComPtr<IOTAEditor> editor = GetCurrentEditor();
    if (!editor)
        return false;
    const std::string fileName = editor->GetFileName();
    return IsUnitSource(fileName) || IsProgramSource(fileName);
}

} // namespace

void TExpert::AddUnitUpdate(QObject*)
{
    FAddUnitAction->setEnabled(FrontEditorTakesUnits());
}

void TExpert::FindDeclaringUnitUpdate(QObject*)
{
    FFindDeclaringUnitAction->setEnabled(FrontEditorTakesUnits());
}

void TExpert::RenameUnitUpdate(QObject*)
{
    TComPtr<IOTAModule> module = Service<IOTAModuleServices>()->CurrentModule();
    FRenameUnitAction->setEnabled(module && IsUnitSource(module->GetFileName()));
}

void TExpert::LoksetExecute(QObject*)
{
    TFrmUnitFinder dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const std::string& fileName : dialog.FSelectedFiles)
        OpenUnitFile(fileName);
}

std::string UnitNameOfEntry(const std::string& entry)
{
    const size_t folder = entry.find_last_of("/\\:");
    const std::string name = folder == std::string::npos ? entry : entry.substr(folder + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void TExpert::AddUnitExecute(QObject*)
{
    // The dialog is made first, so that its search runs while the helper reads the buffer; the
    // helper, made after it, goes first when both are destroyed.
    TFrmUnitAdder dialog;
    TAddUnitHelper helper;
    dialog.SetTargetSection(helper.DefaultSection());
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const std::string& entry : dialog.FSelectedFiles)
        helper.AddUnit(UnitNameOfEntry(entry), dialog.TargetSection());
}

void TExpert::FindProjectExecute(QObject*)
{
    TFrmProjectFinder dialog;
    // Without a chosen file (OK while the list was empty) there is nothing to open.
    if (dialog.exec() != QDialog::Accepted || dialog.FSelectedFiles.Count() == 0)
        return;
    const std::string fileName = dialog.FSelectedFiles[0];
    TComPtr<IOTAActionServices> actions = Service<IOTAActionServices>();
    if (SameText(ExtractFileExt(fileName), ".bpg"))
        actions->OpenFile(fileName);
    else
        actions->OpenProject(fileName, true);
}

void TExpert::RenameUnitExecute(QObject*)
{
    TComPtr<IOTAModule> module = Service<IOTAModuleServices>()->CurrentModule();
    platform::Assert(bool(module), "uMain", 256);
    TRenameUnitHelper helper(module.Get());
    helper.Execute();
}

void TExpert::ConfigureExecute(QObject*)
{
    ConfigureExtensions();
}

void TExpert::FindDeclaringUnitExecute(QObject*)
{
    // The index opens on first use, and stays open (refreshed in the background) for the rest of
    // the session. A cache folder that cannot hold it is said so; the next try opens it afresh.
    if (!FIndexRefresher) {
        try {
            FIndexRefresher = std::make_unique<TIndexRefresher>();
        } catch (const std::runtime_error& e) {
            platform::MessageBox(e.what(), "Find Declaring Unit",
                                 platform::MB_OK | platform::MB_ICONERROR);
            return;
        }
    }
    TFrmDeclaringUnitFinder dialog(*FIndexRefresher);
    TComPtr<IOTASourceEditor> editor = GetCurrentSourceEditor();
    TAddUnitHelper helper(editor.Get());
    dialog.SetTargetSection(helper.DefaultSection());
    dialog.SetOwnFile(editor->GetFileName());
    dialog.SetIdentifier(IdentifierAtCursor(editor.Get()));
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen())
        return;
    const identifiers::TFoundDeclaration& chosen = *dialog.Chosen();
    if (dialog.OpenChosen())
        OpenUnitFileAt(chosen.Declaration.File, chosen.Declaration.Line, chosen.Declaration.Column);
    else
        helper.AddUnit(chosen.UnitName, dialog.TargetSection());
}

void TerminateWizard()
{
    Service<IOTAWizardServices>()->RemoveWizard(WizardIndex);
}

} // namespace lokset

bool INITWIZARD0001(IInterface* borlandIDEServices, TWizardRegisterProc,
                    TWizardTerminateProc& terminate)
{
    using namespace lokset;
    TComPtr<IOTAWizard> wizard = MakeInterfaced<TExpert>();
    WizardIndex = As<IOTAWizardServices>(borlandIDEServices)->AddWizard(wizard.Get());
    terminate = &TerminateWizard;
    platform::CreateNamedMutex("Lokset110");
    return true;
}
