/*
 * A small add-in that exercises the host's services and leaves a trace of what happened in a log
 * file. The entry point at the end adds a menu command, a key binding and a wizard, then hands the
 * host a terminate procedure. Environment variables, named in the testaddin namespace, choose the
 * log file, a fault for the command to raise and a file to edit at start-up.
 */
#include "uTestAddin.h"

#include "ota/uNotifierObject.h"
#include "platform/uActions.h"
#include "platform/uForms.h"
#include "platform/uSysUtils.h"

#include <QMenu>
#include <QMenuBar>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace ota;

// Opens and closes the file for each line, so lines already written survive a later crash of the
// host. With the variable unset or empty, or the file not to be opened, the line is dropped.
void Log(const std::string& line)
{
    const char* path = std::getenv(testaddin::LogVariable);
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string MainFormState()
{
    return vcl::Application().MainForm() ? "yes" : "no";
}

// Runs when the host unloads the library: by then its main window must be gone.
struct TUnloadProbe {
    ~TUnloadProbe() { Log("unload mainform=" + MainFormState()); }
} GUnloadProbe;

// Set by INITWIZARD0001 from AddWizard and read by TerminateWizard; -1 until then.
int32_t GWizardIndex = -1;

class TTestWizard : public TNotifierObject<IOTAWizard> {
public:
    std::string GetIDString() override { return "Tessaly.TestAddin"; }
    std::string GetName() override { return "Test Add-in"; }
    TWizardState GetState() override { return 0; }
    void Execute() override {}
};

class TTestBinding : public TNotifierObject<IOTAKeyboardBinding> {
public:
    TTestBinding() { FIndex = Service<IOTAKeyboardServices>()->AddKeyboardBinding(this); }
    ~TTestBinding() override
    {
        // Logged before the removal, so the line appears even when the keyboard services are no
        // longer offered and the removal is skipped.
        Log("binding destroyed");
        if (auto keyboard = Supports<IOTAKeyboardServices>(BorlandIDEServices()))
            keyboard->RemoveKeyboardBinding(FIndex);
    }
    TBindingType GetBindingType() override { return btPartial; }
    std::string GetDisplayName() override { return "Test Add-in Keys"; }
    std::string GetName() override { return "Tessaly.TestAddin"; }
    void BindKeyboard(IOTAKeyBindingServices* services) override
    {
        Log("bind");
        // The key reaches the menu command through ActionName, so this must stay the name that
        // AddCommand gives its action.
        services->AddKeyBinding({testaddin::ShortCut}, nullptr, nullptr, 7, GetName(),
                                testaddin::ActionName);
    }

private:
    int32_t FIndex = -1;
};

void Execute()
{
    // Read at each run, so the fault can change between runs. Both throws come before the log line
    // and the message, so a faulted run leaves neither; any other value runs normally.
    const char* fault = std::getenv(testaddin::FaultVariable);
    if (fault && std::strcmp(fault, "error") == 0)
        throw platform::Exception(testaddin::ErrorMessage);
    if (fault && std::strcmp(fault, "abort") == 0)
        throw platform::EAbort();
    Log("execute");
    Service<IOTAMessageServices>()->AddToolMessage("", testaddin::MessageText,
                                                   testaddin::MessagePrefix, 0, 0);
}

void AddCommand()
{
    auto nta = Service<INTAServices>();
    auto* action = new vcl::TAction(vcl::Application().MainForm());
    action->SetActionList(nta->GetActionList());
    action->SetCategory("Test");
    action->SetCaption(testaddin::Caption);
    action->SetName(testaddin::ActionName);
    action->SetOnExecute([](QObject*) { Execute(); });
    // Keeps the command enabled only while the host has a current module.
    action->SetOnUpdate([action](QObject*) {
        action->setEnabled(bool(Service<IOTAModuleServices>()->CurrentModule()));
    });

    auto* item = new vcl::TMenuItem(vcl::Application().Owner());
    item->SetAction(action);
    item->SetName(testaddin::ActionName);

    QMenuBar* bar = nta->GetMainMenu();
    // The last argument numbers the checks of this unit from 1 to 4 and is not a source line. The
    // emptiness test must precede first(), which needs a non-empty list.
    platform::Assert(bar && !bar->actions().isEmpty(), "uTestAddin", 1);
    QMenu* file = bar->actions().first()->menu();
    platform::Assert(file != nullptr, "uTestAddin", 2);
    const QList<QAction*> items = file->actions();
    // Stays null when the item is missing or is the last one, and insertAction then appends. With
    // the item at index 2 of 4, the command goes before items[3].
    QAction* before = nullptr;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->objectName().compare("FileClosedFilesItem", Qt::CaseInsensitive) == 0) {
            before = i + 1 < items.size() ? items[i + 1] : nullptr;
            break;
        }
    file->insertAction(before, item);
}

// Leaves the file named by EditVariable open and modified, for a host that must drop the change.
void EditNamedFile()
{
    const char* path = std::getenv(testaddin::EditVariable);
    if (!path || !*path)
        return;
    // The file must be open before FindModule can be asked for its module.
    platform::Assert(Service<IOTAActionServices>()->OpenFile(path), "uTestAddin", 3);
    auto module = Service<IOTAModuleServices>()->FindModule(path);
    platform::Assert(bool(module), "uTestAddin", 4);
    auto writer =
        As<IOTASourceEditor>(module->GetModuleFileEditor(0).Get())->CreateUndoableWriter();
    writer->Insert(testaddin::EditText);
    Log("edited");
}

void TerminateWizard()
{
    // Records the main window's state at termination; GUnloadProbe records it again at unload, so
    // the log shows both moments.
    Log("terminate mainform=" + MainFormState());
    Service<IOTAWizardServices>()->RemoveWizard(GWizardIndex);
}

// The binding lives while the host's keyboard services hold it.
void CreateBinding()
{
    TComPtr<IOTAKeyboardBinding> keep(new TTestBinding);
}

} // namespace

// AddCommand runs before CreateBinding, so the action exists by the time a key is bound to its
// name. The edit comes last, once the wizard is registered and the terminate procedure is set.
extern "C" __attribute__((visibility("default"))) bool
INITWIZARD0001(IInterface* services, TWizardRegisterProc, TWizardTerminateProc& terminate)
{
    Log("init");
    AddCommand();
    CreateBinding();
    TComPtr<IOTAWizard> wizard(new TTestWizard);
    GWizardIndex = As<IOTAWizardServices>(services)->AddWizard(wizard.Get());
    terminate = TerminateWizard;
    EditNamedFile();
    return true;
}
