#pragma once
// The service object of the workbench: one object answering every service the core offers, and
// whatever services the shell adds. Internal to the core.

#include "uCoreImpl.h"

#include "ota/uInterface.h"
#include "ota/uOpenTools.h"

#include <atomic>
#include <memory>

namespace workbench {

class TServicesObject final
    : public ota::TInterfacedObject<ota::IOTAModuleServices, ota::IOTAEditorServices,
                                    ota::IOTAActionServices, ota::IOTAMessageServices,
                                    ota::IOTAServices, ota::IOTAWizardServices> {
public:
    TServicesObject(TCoreImpl* core, std::shared_ptr<TShared> shared)
        : FCore(core), FShared(std::move(shared))
    {
    }
    /// The core is gone: every service answers none or false from now on.
    void Detach() { FCore.store(nullptr); }

    bool QueryInterface(const ota::TGUID& iid, void** obj) override;

    // IOTAModuleServices (the module list may be read from any thread)
    ota::TComPtr<ota::IOTAModule> CurrentModule() override;
    ota::TComPtr<ota::IOTAModule> FindModule(const std::string& fileName) override;
    int32_t GetModuleCount() override;
    ota::TComPtr<ota::IOTAModule> GetModule(int32_t index) override;
    // IOTAEditorServices
    ota::TComPtr<ota::IOTAEditBuffer> GetTopBuffer() override;
    // IOTAActionServices
    bool OpenFile(const std::string& fileName) override;
    bool OpenProject(const std::string& projectName, bool newGroup) override;
    // IOTAMessageServices
    void AddToolMessage(const std::string& fileName, const std::string& messageText,
                        const std::string& prefixText, int32_t line, int32_t column) override;
    // IOTAServices (any thread)
    ota::TComPtr<ota::IOTAEnvironmentOptions> GetEnvironmentOptions() override;
    // IOTAWizardServices
    int32_t AddWizard(ota::IOTAWizard* wizard) override;
    void RemoveWizard(int32_t index) override;

private:
    std::atomic<TCoreImpl*> FCore;
    std::shared_ptr<TShared> FShared;
};

} // namespace workbench
