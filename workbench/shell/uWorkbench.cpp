/*
 * Builds the workbench in dependency order and takes it apart so that add-in code is still loaded
 * while anything may call it. The constructor sets up the core and publishes its services, adds
 * the window and the services that need it, then loads the add-ins and binds their keys. Each
 * add-in gets the service object and RegisterWizard, and its library is kept in FExperts.
 * Shutdown() walks that list backwards twice, first to terminate and at the end to unload,
 * releasing registrations and widgets in between.
 */
#include "uWorkbench.h"

#include "uFileKinds.h"
#include "uKeyboardServices.h"
#include "uMainWindow.h"
#include "uNTAServices.h"
#include "uQtSeams.h"

#include "platform/uActions.h"
#include "platform/uDialogs.h"
#include "platform/uForms.h"
#include "workbench/core/uSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibrary>
#include <QMenuBar>

#include <algorithm>

namespace workbench {

namespace {

// An exception_ptr gives no access to its object, so it is rethrown here to reach what(). The
// pointer must not be null.
std::string ErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// The registration procedure handed to an add-in's entry point.
bool RegisterWizard(ota::IOTAWizard* wizard)
{
    // The services are looked up at each call, which works because the constructor installs the
    // core globally before it loads an add-in.
    auto wizards = ota::Supports<ota::IOTAWizardServices>(ota::BorlandIDEServices());
    if (!wizards || !wizard)
        return false;
    wizards->AddWizard(wizard);
    return true;
}

std::optional<std::string> AskSaveAs(const std::string& fileName)
{
    const QString chosen = QFileDialog::getSaveFileName(vcl::Application().MainForm(), "Save As",
                                                        QString::fromStdString(fileName),
                                                        QString::fromStdString(SaveAsFilter()));
    // An empty name means the dialog was cancelled; nullopt tells that apart from a chosen file.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdString();
}

} // namespace

TWorkbench::TWorkbench(TWorkbenchOptions options)
{
    // The seams come first because a failing add-in below already needs a message box.
    if (options.InstallQtSeams)
        FSeams = std::make_unique<TQtSeams>();
    TCoreOptions coreOptions;
    coreOptions.BdsRoot =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..").toStdString();
    // The options must be filled before the core is built from them.
    LoadEnvironmentOptions(coreOptions);
    FCore = std::make_unique<TWorkbenchCore>(coreOptions);
    FCore->InstallAsBorlandIDEServices();
    FCore->SetSaveAsPrompt(AskSaveAs);

    // The callback may run before the window exists; UpdateActions() then does nothing.
    FKeyboard = ota::MakeInterfaced<TKeyboardServices>([this] { UpdateActions(); });
    FMainWindow = new TMainWindow(*this);
    vcl::Application().SetMainForm(FMainWindow);
    vcl::Application().SetOnException([](std::exception_ptr error) {
        platform::MessageBox(ErrorText(error), "Workbench",
                             platform::MB_OK | platform::MB_ICONERROR);
    });
    FKeyboard->SetWindow(FMainWindow);
    FNTA = ota::MakeInterfaced<TNTAServices>(FMainWindow->ActionList(), FMainWindow->Images(),
                                             FMainWindow->menuBar());
    // Both services must be registered before the first add-in loads, as its entry point may ask
    // for them.
    FCore->AddService(ota::INTAServices::IID, FNTA.Get());
    FCore->AddService(ota::IOTAKeyboardServices::IID, FKeyboard.Get());

    // Settings entries already listed are skipped: options {a, b} with settings {b, c} load a, b,
    // c.
    std::vector<std::string> experts = options.Experts;
    if (options.LoadExpertsFromSettings)
        for (const std::string& path : LoadExperts())
            if (std::find(experts.begin(), experts.end(), path) == experts.end())
                experts.push_back(path);
    for (const std::string& path : experts)
        LoadExpert(path);
    BindKeyboards();
}

TWorkbench::~TWorkbench()
{
    Shutdown();
    // The core goes here, while FKeyboard and FNTA are still held; plain member destruction would
    // release those two first.
    FCore.reset();
}

QMainWindow* TWorkbench::MainWindow() const
{
    return FMainWindow;
}

// Does not bind keys: after a call made later than the constructor, BindKeyboards() must follow.
bool TWorkbench::LoadExpert(const std::string& path, std::string* error)
{
    std::string failure;
    auto library = std::make_unique<QLibrary>(QString::fromStdString(path));
    ota::TWizardTerminateProc terminate = nullptr;
    bool entered = false;
    if (FShutDown) {
        failure = "The workbench is shutting down";
    } else if (!library->load()) {
        failure = library->errorString().toStdString();
    } else if (auto init =
                   reinterpret_cast<ota::TWizardInitProc>(library->resolve(ota::WizardEntryPoint));
               !init) {
        failure = std::string("The library has no entry point ") + ota::WizardEntryPoint;
    } else {
        // Set before the call, since even an entry point that throws may have registered
        // something.
        entered = true;
        try {
            if (!init(FCore->Services(), RegisterWizard, terminate))
                failure = "The add-in's initialisation failed";
        } catch (...) {
            failure = ErrorText(std::current_exception());
        }
    }
    // A failed add-in is kept with a null Terminate, so Shutdown() skips that call but still
    // unloads the library.
    if (entered)
        FExperts.push_back({path, std::move(library), failure.empty() ? terminate : nullptr});
    if (failure.empty())
        return true;
    if (error)
        *error = failure;
    platform::MessageBox("The add-in " + path + " could not be loaded:\n" + failure, "Workbench",
                         platform::MB_OK | platform::MB_ICONERROR);
    return false;
}

void TWorkbench::BindKeyboards()
{
    try {
        // An exception from a binding goes to the application's handler and does not reach the
        // caller.
        FKeyboard->BindKeyboards();
    } catch (...) {
        vcl::Application().HandleException(std::current_exception());
    }
}

void TWorkbench::UpdateActions()
{
    if (FMainWindow)
        FMainWindow->UpdateActions();
}

bool TWorkbench::PressShortCut(ota::TShortCut keys)
{
    return FKeyboard->Press(keys);
}

std::vector<std::string> TWorkbench::PromptOpen(const std::string& caption,
                                                const std::string& filter, bool multiple)
{
    if (FOpenPrompt)
        return FOpenPrompt(caption, filter, multiple);
    std::vector<std::string> files;
    if (multiple) {
        for (const QString& f : QFileDialog::getOpenFileNames(
                 FMainWindow, QString::fromStdString(caption), {}, QString::fromStdString(filter)))
            files.push_back(f.toStdString());
    } else if (QString f =
                   QFileDialog::getOpenFileName(FMainWindow, QString::fromStdString(caption), {},
                                                QString::fromStdString(filter));
               !f.isEmpty()) {
        files.push_back(f.toStdString());
    }
    return files;
}

void TWorkbench::Shutdown()
{
    if (FShutDown)
        return;
    // Set before any add-in code runs, so a terminate procedure that calls back finds Shutdown() a
    // no-op and LoadExpert() refusing.
    FShutDown = true;
    for (auto it = FExperts.rbegin(); it != FExperts.rend(); ++it) {
        if (!it->Terminate)
            continue;
        // One add-in's exception is reported and the remaining ones still get their turn.
        try {
            it->Terminate();
        } catch (...) {
            vcl::Application().HandleException(std::current_exception());
        }
    }
    // Whatever the add-ins still have registered is their code: release it while it is loaded.
    FKeyboard->ReleaseAll();
    FCore->ReleaseWizards();

    // FMainWindow is a QPointer and turns null here, which is why MainWindow() and UpdateActions()
    // stay usable afterwards.
    delete FMainWindow.data();
    // Menu items made for the host's menus belong to the application object; with the menus
    // gone they serve nothing, and an add-in's items must not outlive it.
    if (QObject* owner = vcl::Application().Owner())
        for (vcl::TMenuItem* item :
             owner->findChildren<vcl::TMenuItem*>(Qt::FindDirectChildrenOnly))
            delete item;
    vcl::Application().SetOnException(nullptr);

    // Must follow every release above: destructors of add-in objects live in these libraries.
    for (auto it = FExperts.rbegin(); it != FExperts.rend(); ++it)
        it->Library->unload();
    FExperts.clear();
    FSeams.reset();
}

} // namespace workbench
