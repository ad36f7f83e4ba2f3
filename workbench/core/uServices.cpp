/*
 * Forwards service calls to the core through the atomic pointer FCore, which each forwarding
 * method loads once into a local, so that its null test and its use see the same value. Once
 * Detach has cleared the pointer, those methods answer a null pointer, 0, -1 or false, or do
 * nothing. The environment options take another path: they are read from the state in FShared,
 * under its lock, and so do not need the core.
 */
#include "uServices.h"

namespace workbench {

namespace {

class TEnvironmentOptionsObject final : public ota::TInterfacedObject<ota::IOTAEnvironmentOptions> {
public:
    explicit TEnvironmentOptionsObject(std::shared_ptr<TShared> shared) : FShared(std::move(shared))
    {
    }
    // Called from the search thread: the options are read under the lock.
    std::string GetOptionValue(const std::string& name) override
    {
        // The returned string is copied before the guard unlocks, so the caller never reads the
        // shared one.
        std::lock_guard lock(FShared->Lock);
        if (name == "LibraryPath")
            return FShared->Options.LibraryPath;
        if (name == "BrowsingPath")
            return FShared->Options.BrowsingPath;
        // Names are matched exactly, case included; an unknown one reads the same as an empty
        // option.
        return {};
    }

private:
    std::shared_ptr<TShared> FShared;
};

} // namespace

bool TServicesObject::QueryInterface(const ota::TGUID& iid, void** obj)
{
    if (TInterfacedObject::QueryInterface(iid, obj))
        return true;
    // Holds its own reference, so the service can be queried after the lock is released.
    ota::TComPtr<ota::IInterface> extra;
    {
        std::lock_guard lock(FShared->Lock);
        if (TCoreImpl* core = FCore.load())
            for (auto& [id, service] : core->FExtraServices)
                if (id == iid)
                    extra = service;
    }
    *obj = nullptr;
    return extra && extra->QueryInterface(iid, obj);
}

ota::TComPtr<ota::IOTAModule> TServicesObject::CurrentModule()
{
    TCoreImpl* core = FCore.load();
    return core ? core->FCurrent : ota::TComPtr<ota::IOTAModule>();
}

ota::TComPtr<ota::IOTAModule> TServicesObject::FindModule(const std::string& fileName)
{
    TCoreImpl* core = FCore.load();
    return core ? core->FindModule(fileName) : ota::TComPtr<ota::IOTAModule>();
}

int32_t TServicesObject::GetModuleCount()
{
    TCoreImpl* core = FCore.load();
    return core ? core->ModuleCount() : 0;
}

ota::TComPtr<ota::IOTAModule> TServicesObject::GetModule(int32_t index)
{
    TCoreImpl* core = FCore.load();
    return core ? core->Module(index) : ota::TComPtr<ota::IOTAModule>();
}

ota::TComPtr<ota::IOTAEditBuffer> TServicesObject::GetTopBuffer()
{
    TCoreImpl* core = FCore.load();
    return core ? core->FTop : ota::TComPtr<ota::IOTAEditBuffer>();
}

bool TServicesObject::OpenFile(const std::string& fileName)
{
    TCoreImpl* core = FCore.load();
    if (!core)
        return false;
    // A failure leaves its reason in FLastError, which the report callback, if set, receives; a
    // success clears what an earlier failure left there.
    bool ok = bool(core->OpenFile(fileName, &core->FLastError));
    if (ok)
        core->FLastError.clear();
    else if (core->FOpenFailureReport)
        core->FOpenFailureReport(fileName, core->FLastError);
    return ok;
}

bool TServicesObject::OpenProject(const std::string& projectName, bool newGroup)
{
    TCoreImpl* core = FCore.load();
    if (!core)
        return false;
    bool ok = core->OpenProject(projectName, newGroup, &core->FLastError);
    if (ok)
        core->FLastError.clear();
    else if (core->FOpenFailureReport)
        core->FOpenFailureReport(projectName, core->FLastError);
    return ok;
}

void TServicesObject::AddToolMessage(const std::string& fileName, const std::string& messageText,
                                     const std::string& prefixText, int32_t line, int32_t column)
{
    if (TCoreImpl* core = FCore.load())
        core->AddMessage({fileName, messageText, prefixText, line, column});
}

ota::TComPtr<ota::IOTAEnvironmentOptions> TServicesObject::GetEnvironmentOptions()
{
    // A new object per call, but not a snapshot: it shares FShared, so later option changes show
    // through it.
    return ota::MakeInterfaced<TEnvironmentOptionsObject>(FShared);
}

int32_t TServicesObject::AddWizard(ota::IOTAWizard* wizard)
{
    TCoreImpl* core = FCore.load();
    // Without a core nothing is registered, and -1 says so.
    return core ? core->AddWizard(wizard) : -1;
}

void TServicesObject::RemoveWizard(int32_t index)
{
    if (TCoreImpl* core = FCore.load())
        core->RemoveWizard(index);
}

} // namespace workbench
